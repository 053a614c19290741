// The lock a qv session holds on its work copy: an exclusive flock (what
// keeps other sessions out) and a read lock of one byte far past any end,
// by which another session tells a qv session's lock from another
// program's.
#pragma once

namespace qv {

// Locks an open work copy as a qv session holds it: an exclusive flock
// (what keeps other sessions out) and a lock of one byte far past any end,
// by which another session tells a qv session's lock from another
// program's. False, with errno set, when another holder has the file.
bool lock_work_copy(int fd);
// True when a qv session holds the file open at fd (its lock marker is set).
bool held_by_qv_session(int fd);

}  // namespace qv
