#ifndef KV_FAULT_INJECTION_H
#define KV_FAULT_INJECTION_H

#include <functional>

/// Faults that the C library shows only on a failing disk or a file changed
/// underneath: the core test program has its own read and fclose, which
/// pass every call through unless a test has asked for one fault.
namespace Fault
{
/// The next read of more than one byte delivers one byte less, and the next
/// read of that descriptor finds the end of the file: the file shrank after
/// its size was checked.
void ShortenNextRead();
/// The next fclose closes the stream, then fails as a disk that could not
/// take the last data would (EIO).
void FailNextClose();
/// Until Reset, every allocation of a megabyte or more that may fail (new
/// with std::nothrow) finds no memory.
void FailLargeAllocations();
/// Runs `change` just before the next open() of any file: the file changes
/// between a program's checks and its open.
void BeforeNextOpen(std::function<void()> change);
/// Until Reset, the file system has no unnamed files: an open with
/// O_TMPFILE fails as it does on FUSE or an old NFS (EOPNOTSUPP).
void NoUnnamedFiles();
/// Takes back a fault that was asked for and never happened.
void Reset();
}

#endif
