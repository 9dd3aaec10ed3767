// SPDX-License-Identifier: MIT
#ifndef FLEETPROCESS_H
#define FLEETPROCESS_H

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

class NetnsLab;

// The simulated device fleet running on the device side of a lab, with what
// it printed: every request it received (decoded, with its arrival time) and
// its closing summary.
class FleetProcess : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString from;
        QByteArray text;
        qint64 atMs; // since the clock was last restarted
    };

    explicit FleetProcess(const NetnsLab &lab, QObject *parent = nullptr);
    ~FleetProcess() override;

    // Starts the fleet on the lab's device address and waits until it listens.
    bool start(const QStringList &arguments, QString *error);
    // Asks it to stop and waits for its summary.
    bool stop();
    // Waits for it to end by itself (--max-requests), up to timeoutMs.
    bool waitForExit(int timeoutMs);

    QElapsedTimer clock;
    QList<Request> requests;
    QString summary;
    QString output;

    // The "key=value" figure of the summary.
    int summaryValue(const QString &key) const;
    // The devices a correct tool lists, from the fleet's expect file.
    static QList<QJsonObject> expectedDevices(const QString &path);

private slots:
    void readOutput();

private:
    const NetnsLab &m_lab;
    QProcess m_process;
    QByteArray m_pending;
};

#endif // FLEETPROCESS_H
