#pragma once

namespace vimo {

// pkexec hands the program it runs only descriptors 0, 1 and 2 of its caller, and writes its own
// refusals on descriptor 2. A caller that must read those words (to tell a refused password from
// a missing authentication agent) gives pkexec a pipe as descriptor 2 and its own standard error
// as descriptor 0: opened anew for writing only, which no shell's standard input is, or, for a
// socket, which cannot be opened anew, as it is. Once running, the program puts that stream back
// in its place
// and takes /dev/null as its input: the caller's pipe closes here, so neither this program nor
// what it starts detached keeps the caller waiting for the pipe's end, or dies of SIGPIPE once the
// caller has gone.
//
// Does so only when pkexec started the process (PKEXEC_UID is set), descriptor 0 is open for
// writing only (or is a socket), and it is the very file that the parent (pkexec's caller, whose
// process pkexec became this one) has as its standard error; answers whether it did. Any other
// standard input stays, a terminal above all: a root shell that pkexec left holds PKEXEC_UID, and
// its terminal is both its input and its error stream.
// Call it first thing in main, before anything can write to standard error.
bool takeStandardErrorFromInput();

}  // namespace vimo
