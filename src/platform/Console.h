#pragma once

#include <QMetaObject>
#include <QStringList>
#include <cstdio>

// Where the bracketed console lines ("[Engine] …") go: standard output for real, a list in tests.
class Console {
public:
    virtual ~Console() = default;
    virtual void print(const QString& line) = 0;
};

// Writes the lines to standard output, in order, at the start of the event loop's next turn, all
// the lines of a turn in one write: a line printed inside the event tap's callback costs no system
// call there. Printed where no event loop runs yet, or from another thread, a line is written at
// once. What is still pending is written when the console goes.
class StdoutConsole final : public Console {
public:
    explicit StdoutConsole(std::FILE* out = stdout);
    ~StdoutConsole() override;
    StdoutConsole(const StdoutConsole&) = delete;
    StdoutConsole& operator=(const StdoutConsole&) = delete;

    void print(const QString& line) override;
    // Writes the pending lines now.
    void flush();

private:
    void write(const QStringList& lines);

    std::FILE* m_out;
    Qt::HANDLE m_thread = nullptr;  // the thread whose event loop writes the pending lines
    QStringList m_pending;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_aboutToBlock;
};
