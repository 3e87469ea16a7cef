#pragma once

#include <memory>

class QSerialPort;

// A minimal synchronous serial port (the serial variant of the fingerprint
// device): open COMn, write a command, read the answer as it trickles in.
class CSerialPort
{
public:
    CSerialPort();
    virtual ~CSerialPort();

    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens COM<nPort>. Parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits
    // 0 one, 1 one and a half, 2 two. False when already open or the port cannot
    // be opened.
    virtual bool Open(int nPort, int nBaudRate, int nParity, int nByteSize, int nStopBits);
    virtual void Close();

    bool IsOpen() const { return m_bOpen; }

    // Empties both directions, then writes; returns the bytes written.
    int Write(const char* pBuffer, int nLength);
    // Reads until the answer is complete (data came, then a pause brought no more),
    // the buffer is full or nTimeoutMsec have passed. *pPort gets the port number.
    // Returns the bytes read.
    int Read(char* pBuffer, int nSize, int* pPort, int nTimeoutMsec);

private:
    std::unique_ptr<QSerialPort> m_pPort;
    bool m_bOpen = false;
    int m_nPort = -1;
};
