// The failure-code table of the fatal error screen.
#include "core/failure.h"

#include <array>
#include <utility>

namespace qv {
namespace {

// The last row doubles as the text for unknown codes, so new rows go before it. The size must
// equal the number of rows: a larger one would add empty rows with null texts at the end, and the
// fallback would then be null.
constexpr std::array<std::pair<int, const char*>, 42> kFailureTexts = {{
    {1, "SYSTEM RESET"},
    {3, "CANNOT RETURN FROM NEAR SEGMENT"},
    {4, "DATA SEGMENT EXPIRED"},
    {5, "ILLEGAL FUNCTION CALL"},
    {6, "OVERFLOW"},
    {7, "OUT OF MEMORY"},
    {9, "SEGMENT OR STACK EXPIRED"},
    {11, "DIVIDE BY 0"},
    {14, "OUT OF VARIABLE SPACE"},
    {16, "FORMULA TOO COMPLEX"},
    {19, "RUN TIME ERROR HANDLING ERROR"},
    {20, "RUNTIME ERROR HANDLING ERROR"},
    {24, "DEVICE TIMEOUT"},
    {25, "DEVICE FAULT"},
    {27, "NO PAPER"},
    {39, "CASE ELSE EXPECTED"},
    {40, "VARIABLE REQUIRED"},
    {50, "FIELD OVERFLOW"},
    {51, "THREAD IS BROKEN"},
    {52, "IMPROPER FILE LOGIC"},
    {53, "FILE NOT ACCESSABLE"},
    {54, "BAD FILE MODE"},
    {55, "FILE IS OPEN"},
    {56, "FIELD STATEMENT ACTIVE"},
    {57, "DEVICE I/O"},
    {58, "FILE EXISTS"},
    {59, "BAD RECORD LENGTH"},
    {61, "DISK IS FULL"},
    {62, "UNEXPECTED END OF FILE"},
    {63, "RECORD HAS NO REFERENCE"},
    {64, "BAD FILE NAME"},
    {67, "TOO MANY FILES OPEN"},
    {68, "DEVICE UNNAVAILABLE"},
    {69, "COMMUNICATIONS BUFFER OVERFLOW"},
    {70, "FILE LOCK"},
    {71, "DISK IS NOT READY"},
    {72, "DISK MEDIA ERROR"},
    {73, "ADVANCED FEATURE UNNAVAILABLE"},
    {74, "RENAME ACROSS DISKS"},
    {75, "BAD PATH/FILE"},
    {76, "PATH NOT FOUND"},
    {999, "ENKRELFINATED TRANSMOGRIFYER"},
}};

}  // namespace

// Searches from the top, so the first row with the code wins and the order matters only for the
// last row. The text is a string literal, which the caller may keep but must not free.
const char* failure_text(int code) {
    for (const auto& [c, text] : kFailureTexts) {
        if (c == code) return text;
    }
    // Code 2, for example, has no row and gets the text of 999.
    return kFailureTexts.back().second;
}

}  // namespace qv
