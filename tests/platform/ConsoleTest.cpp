#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <thread>

#include "platform/Console.h"

namespace {

QByteArray contents(std::FILE* file) {
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    std::fseek(file, 0, SEEK_END);
    return bytes;
}

// The real console writes nothing while the event loop is busy with a turn (the tap callback),
// then every line of that turn, in order; nothing is lost at the end.
TEST(StdoutConsoleTest, WritesATurnsLinesInOrderOnTheNextTurnAndTheRestWhenItGoes) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    QByteArray expected;
    {
        StdoutConsole console(file);
        console.print(QStringLiteral("[Engine] keyDown keyCode=4 ⌥true"));
        console.print(QStringLiteral("[Engine] Active — listening"));
        EXPECT_EQ(contents(file), QByteArray());
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(file), QByteArray("[Engine] keyDown keyCode=4 ⌥true\n[Engine] Active — listening\n"));

        // Another thread's line goes out at once, without waiting for this thread's loop.
        std::thread([&] { console.print(QStringLiteral("[Diagnostics] off the main thread")); }).join();
        EXPECT_TRUE(contents(file).endsWith("[Diagnostics] off the main thread\n"));

        // A long turn is written in parts, still in order; the rest when the console goes.
        expected = contents(file);
        for (int i = 0; i < 600; ++i) {
            const QString line = QStringLiteral("[Engine] line %1").arg(i);
            console.print(line);
            expected += line.toUtf8() + '\n';
        }
        EXPECT_GT(contents(file).size(), expected.size() / 2);
        EXPECT_TRUE(expected.startsWith(contents(file)));
    }
    EXPECT_EQ(contents(file), expected);
    std::fclose(file);
}

}  // namespace
