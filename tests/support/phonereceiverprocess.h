/*
 * Runs a program under test in its own process, with its own data home and a UTF-8 C locale, and
 * gathers its standard output as JSON lines picked by their "event" field. The caller starts
 * `process` after construction; the destructor stops it if it still runs.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace wm::test {

// `wrenmantle-phone receive` in its own process, printing one JSON line per event.
class PhoneReceiverProcess {
public:
    PhoneReceiverProcess(const QString &program, const QString &dataHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dataHome);
        environment.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(environment);
        process.setProgram(program);
    }
    ~PhoneReceiverProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }
    // The lines printed so far for one event.
    QList<QJsonObject> lines(const QString &event)
    {
        // The whole buffer is scanned on every call, so earlier matches come back again; a line
        // still being written fails to parse and is skipped until complete.
        out += process.readAllStandardOutput();
        QList<QJsonObject> found;
        for (const QByteArray &line : out.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("event").toString() == event)
                found.append(object);
        }
        return found;
    }
    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;

private:
    QByteArray out;
};

} // namespace wm::test
