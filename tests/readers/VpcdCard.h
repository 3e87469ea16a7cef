#pragma once

// Lays a virtual card into a reader of vsmartcard's virtual PC/SC driver: it
// connects to the driver's port on the loopback address and answers what the
// driver sends (power, reset, ATR, command APDUs) from a VirtualCard, on a
// thread of its own. Destroying it takes the card away.

#include "VirtualCard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

class VpcdCard
{
public:
    VpcdCard(VirtualCard* pCard, unsigned short nPort) : m_pCard(pCard), m_nPort(nPort)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~VpcdCard()
    {
        m_bStop = true;
        m_thread.join();
    }

    VpcdCard(const VpcdCard&) = delete;
    VpcdCard& operator=(const VpcdCard&) = delete;

private:
    // The driver's control messages are one byte long.
    static constexpr unsigned char kPowerOff = 0;
    static constexpr unsigned char kPowerOn = 1;
    static constexpr unsigned char kReset = 2;
    static constexpr unsigned char kAtr = 4;
    static constexpr int kPollMsec = 20;

    void Run()
    {
        int fd = -1;
        while (!m_bStop && fd < 0) {
            fd = Connect();
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMsec));
        }
        QByteArray message;
        while (!m_bStop && fd >= 0) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, kPollMsec) <= 0)
                continue;
            if (!Receive(fd, &message))
                break;
            if (message.size() == 1) {
                const unsigned char nControl = uint8_t(message.at(0));
                if (nControl == kPowerOn || nControl == kReset || nControl == kPowerOff)
                    m_pCard->Reset();
                else if (nControl == kAtr)
                    Send(fd, m_pCard->Atr());
            } else if (!message.isEmpty()) {
                Send(fd, m_pCard->Transmit(message));
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    int Connect() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_nPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        ::close(fd);
        return -1;
    }

    static bool ReadAll(int fd, char* pBuffer, size_t nSize)
    {
        while (nSize > 0) {
            const ssize_t n = ::read(fd, pBuffer, nSize);
            if (n <= 0)
                return false;
            pBuffer += n;
            nSize -= size_t(n);
        }
        return true;
    }

    // A message: two length bytes (big-endian), then the bytes.
    static bool Receive(int fd, QByteArray* pMessage)
    {
        unsigned char length[2];
        if (!ReadAll(fd, reinterpret_cast<char*>(length), 2))
            return false;
        pMessage->resize((length[0] << 8) | length[1]);
        return ReadAll(fd, pMessage->data(), size_t(pMessage->size()));
    }

    static void Send(int fd, const QByteArray& message)
    {
        QByteArray framed;
        framed.append(char(message.size() >> 8));
        framed.append(char(message.size() & 0xFF));
        framed.append(message);
        ::write(fd, framed.constData(), size_t(framed.size()));
    }

    VirtualCard* m_pCard;
    unsigned short m_nPort;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
