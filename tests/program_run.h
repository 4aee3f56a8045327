// Runs a program to its end, as a user at a shell would, for the tests of the command-line
// programs and of what is installed.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int code = -1; // -1 also when it did not end in time or crashed
    QString out;
    QString err;
};

inline ProgramRun run_program(const QString &program, const QStringList &args,
    const QProcessEnvironment &environment = {}, int timeout_ms = 20000)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForFinished(timeout_ms) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}
