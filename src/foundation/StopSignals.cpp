#include "StopSignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pipe's ends: [0] written by the handler, [1] read by the notifier.
int g_fds[2] = {-1, -1};
volatile sig_atomic_t g_bRequested = 0;

const int kStopSignals[] = {SIGTERM, SIGINT};

void OnStopSignal(int nSignal)
{
    // Only what is safe in a signal handler: the end was asked for already,
    // so this one ends the process the way the signal would have.
    if (g_bRequested) {
        std::signal(nSignal, SIG_DFL);
        ::raise(nSignal);
        return;
    }
    g_bRequested = 1;
    const int nSavedErrno = errno;
    const char nByte = char(nSignal);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &nByte, 1);
    errno = nSavedErrno;
}

}  // namespace

StopSignals::StopSignals(QObject* pParent) : QObject(pParent)
{
    if (g_fds[0] >= 0) {
        qWarning() << "stop signals are handled already";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        qWarning() << "stop signals: no pipe, error" << errno;
        return;
    }
    m_pNotifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int nSignal : kStopSignals)
        ::sigaction(nSignal, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (!m_pNotifier)
        return;
    for (const int nSignal : kStopSignals)
        std::signal(nSignal, SIG_DFL);
    delete m_pNotifier;
    m_pNotifier = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void StopSignals::onReadable()
{
    char nByte = 0;
    while (::read(g_fds[1], &nByte, 1) == 1)
        emit stopRequested(int(nByte));
}
