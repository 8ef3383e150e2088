#pragma once

namespace vimo {

// Ends the process at once, without waiting for anything: a call blocked on a server that does
// not answer, worker threads, the event loop, destructors. The server undoes what it had not
// committed when the connection drops. The tool's own temporary files go first (its private
// temporary folder: a download in progress, say; only the folder it made or checked itself, and
// never through a link), and so does the single-instance socket, which names a running tool;
// settings and program files are written whole or not at all elsewhere, so none is left half
// written. Also before the event loop runs.
[[noreturn]] void endProcessNow(int exitCode);

}  // namespace vimo
