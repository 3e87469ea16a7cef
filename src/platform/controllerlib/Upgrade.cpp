// Firmware upgrade: the file travels in chunks on the login's connection, on a
// thread of the upgrade's own, which also reports the progress. The progress
// callback may block for seconds (the controller objects wait there after the
// last report), so it runs on that thread and not on the shared callback thread.

#include "ControllerLib.h"

#include "CallbackThread.h"
#include "HandleRegistry.h"
#include "LibraryState.h"
#include "Session.h"

#include <QFile>
#include <QJsonObject>

#include <atomic>
#include <memory>
#include <thread>

namespace controllerlib {

namespace {

constexpr qint64 kChunkSize = 64 * 1024;
// Together with the chunk size this means at most 4096 chunks, and every size and offset up to
// this limit fits the int that the progress callback takes.
constexpr qint64 kMaxFirmwareSize = 256 * 1024 * 1024;

// Shared by the registry and the upgrade's thread. The other fields are filled before the job is
// registered; afterwards stop is the flag that another thread sets to end the transfer, hence
// atomic.
struct UpgradeJob
{
    LoginHandle login = 0;
    UpgradeHandle handle = 0;
    std::shared_ptr<Session> session;
    QByteArray path;
    qint64 size = 0;
    UpgradeProgressCallback callback = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
};

HandleRegistry<UpgradeHandle, UpgradeJob>& Upgrades()
{
    static HandleRegistry<UpgradeHandle, UpgradeJob> upgrades;
    return upgrades;
}

QJsonObject UpgradeOp(const char* op)
{
    return QJsonObject{{QStringLiteral("op"), QString::fromLatin1(op)}};
}

// Sends the file chunk by chunk, waiting for each answer before reading on, then asks the
// controller to finish. Progress is reported as total and sent; a total of 0 marks the last
// report, with -1 for success and -2 for failure.
void RunUpgrade(const std::shared_ptr<UpgradeJob>& job)
{
    // Once stop is set no further callback is started, so a stopped upgrade ends without a last
    // report.
    auto report = [&](int total, int sent) {
        if (job->callback && !job->stop)
            job->callback(job->login, job->handle, total, sent, job->user);
    };
    QFile file(QString::fromLocal8Bit(job->path));
    unsigned error = ERR_NONE;
    if (!file.open(QIODevice::ReadOnly)) {
        report(0, -2);
        return;
    }
    qint64 sent = 0;
    while (!job->stop && sent < job->size) {
        const QByteArray chunk = file.read(kChunkSize);
        // The size was fixed in StartUpgrade. If the file has become shorter or cannot be read,
        // this ends the loop, which would otherwise never reach that size.
        if (chunk.isEmpty()) {
            report(0, -2);
            return;
        }
        QJsonObject request = UpgradeOp("upgradeData");
        request.insert(QStringLiteral("offset"), double(sent));
        // JSON carries no raw bytes, hence base64: a full chunk of 65536 bytes becomes 87384
        // characters.
        request.insert(QStringLiteral("data"), QString::fromLatin1(chunk.toBase64()));
        if (!job->session->Call(request, DefaultWait(), nullptr, &error)) {
            report(0, -2);
            return;
        }
        // Counted only after the controller accepted the chunk, so sent is both the confirmed
        // progress and the next offset.
        sent += chunk.size();
        report(int(job->size), int(sent));
    }
    // Leaving the loop because of a stop must not lead to upgradeFinish with only part of the
    // image sent.
    if (job->stop)
        return;
    QJsonObject finish = UpgradeOp("upgradeFinish");
    finish.insert(QStringLiteral("size"), double(job->size));
    // Writing the image into flash takes the controller a while.
    const bool ok = job->session->Call(finish, std::max(DefaultWait(), 10000), nullptr, &error);
    report(0, ok ? -1 : -2);
}

}  // namespace

// Checks the file and announces its size to the controller, but sends no data; SendUpgrade starts
// that. Returns 0 on failure, before any job is registered.
UpgradeHandle StartUpgrade(LoginHandle handle, int, const char* filePath, UpgradeProgressCallback callback,
                           void* user)
{
    const std::shared_ptr<Session> session = LoginSession(handle);
    if (!session) {
        SetError(ERR_NOT_LOGGED_IN);
        return 0;
    }
    if (!filePath || !*filePath) {
        SetError(ERR_UPGRADE_FILE);
        return 0;
    }
    // Opened here only to check it and take its size. RunUpgrade opens the path again on its own
    // thread.
    QFile file(QString::fromLocal8Bit(filePath));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > kMaxFirmwareSize) {
        SetError(ERR_UPGRADE_FILE);
        return 0;
    }
    QJsonObject request = UpgradeOp("upgradeStart");
    request.insert(QStringLiteral("size"), double(file.size()));
    unsigned error = ERR_NONE;
    if (!session->Call(request, DefaultWait(), nullptr, &error)) {
        SetError(error);
        return 0;
    }
    auto job = std::make_shared<UpgradeJob>();
    job->login = handle;
    job->session = session;
    job->path = QByteArray(filePath);
    job->size = file.size();
    job->callback = callback;
    job->user = user;
    // The job carries its own handle for the progress reports; it is set
    // before anyone can find the job.
    job->handle = Upgrades().Reserve();
    Upgrades().Put(job->handle, job);
    SetError(ERR_NONE);
    return job->handle;
}

bool SendUpgrade(UpgradeHandle upgrade)
{
    const std::shared_ptr<UpgradeJob> job = Upgrades().Find(upgrade);
    // The thread stays joinable after its work is done, until it is joined, so a job can be sent
    // only once; another try gets ERR_BUSY.
    if (!job || job->thread.joinable()) {
        SetError(job ? ERR_BUSY : ERR_BAD_ARGUMENT);
        return false;
    }
    // The lambda holds its own reference, so the job outlives its removal from the registry for as
    // long as the thread runs.
    if (!StartThread(&job->thread, [job] { RunUpgrade(job); })) {
        SetError(ERR_BUSY);
        return false;
    }
    SetError(ERR_NONE);
    return true;
}

void StopAllUpgrades()
{
    // TakeAll empties the registry first, so the handles are no longer found while the threads are
    // being joined. No upgradeAbort is sent here.
    for (auto& entry : Upgrades().TakeAll()) {
        entry.second->stop = true;
        JoinThread(entry.second->thread);
    }
}

bool StopUpgrade(UpgradeHandle upgrade)
{
    const std::shared_ptr<UpgradeJob> job = Upgrades().Take(upgrade);
    if (!job) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    job->stop = true;
    // Joining first means no chunk can follow the abort on the connection. It is also needed
    // because destroying a joinable std::thread terminates the program.
    JoinThread(job->thread);
    unsigned error = ERR_NONE;
    // The answer is ignored: the upgrade is over on this side, and the caller gets true even if
    // the controller refuses or stays silent.
    job->session->Call(UpgradeOp("upgradeAbort"), 1000, nullptr, &error);
    SetError(ERR_NONE);
    return true;
}

}  // namespace controllerlib
