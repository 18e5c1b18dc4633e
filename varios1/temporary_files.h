// The temporaries a data file is written to before it is renamed into place:
// "name.<pid>.<k>.tmp" beside the file `name`, made by one process at a time.
//
// The one being written is remembered where a signal handler can remove it
// (remove_temporary_in_writing); one left by a process that ended before it
// could remove it is removed by a later writer of the same name
// (remove_abandoned_temporaries).
#pragma once

#include <cstddef>
#include <cstdio>

namespace adv {

// Creates a new file "name.<pid>.<k>.tmp" with the first k (0 … 99) that no
// other file has, for writing only, as mode "w" would create it (0666 less
// the umask), and remembers it as the temporary in writing. On success
// returns the stream and leaves the file's name in temporary[0 … size-1]; on
// failure returns null with errno set (ENAMETOOLONG when the name does not
// fit) and remembers nothing.
[[nodiscard]] std::FILE* create_temporary(const char* name, char* temporary, std::size_t size);

// Forgets the temporary in writing: call before it is renamed or removed.
void forget_temporary_in_writing();

// Removes the temporary in writing, if there is one. Async-signal-safe: for
// a handler of a signal that ends the process.
void remove_temporary_in_writing();

// Removes every regular file "name.<pid>.<k>.tmp" beside `name` whose process
// <pid> no longer exists (another user's live process counts as existing),
// with a note on the standard error stream for each. Nothing else is touched;
// a directory that cannot be read is left as it is.
void remove_abandoned_temporaries(const char* name);

}  // namespace adv
