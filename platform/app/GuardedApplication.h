#pragma once

#include <QApplication>
#include <QString>

namespace vimo {

// The application object. Its notify() is the backstop of the action guard: an exception that
// a handler did not guard goes to the application's exception handler instead of through Qt.
// It also keeps the application's help file (empty when the program has none).
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The program's title, shown where no window names it (the default error box).
    const QString &title() const { return FTitle; }
    void setTitle(const QString &title) { FTitle = title; }

    const QString &helpFile() const { return FHelpFile; }
    void setHelpFile(const QString &fileName) { FHelpFile = fileName; }

    // The running GuardedApplication, or nullptr.
    static GuardedApplication *instance();

private:
    QString FTitle;
    QString FHelpFile;
};

}  // namespace vimo
