#pragma once

namespace vimo {

// Marks a step that changes a database on the server (a script, a switch between single-user
// and multi-user mode) for as long as it runs. Ending the tool in the middle of such a step can
// leave a database half changed: the server does not undo what each batch has committed. So a
// close asked for meanwhile is refused, while one during a connect, a read or a download may end
// the tool at once. Marks nest and may be made on any thread.
class DatabaseChange {
public:
    DatabaseChange();
    ~DatabaseChange();
    DatabaseChange(const DatabaseChange &) = delete;
    DatabaseChange &operator=(const DatabaseChange &) = delete;

    // Whether a step that changes a database runs now, on any thread.
    static bool isUnderWay();
};

}  // namespace vimo
