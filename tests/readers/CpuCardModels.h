#pragma once

// A CPU card and a PSAM played in software, with known keys: enough of each to
// run the card reader's sequence (select, challenge, external authentication
// through the PSAM, write and read back the card number).

#include "DesCipher.h"
#include "VirtualCard.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace cardmodels {

inline QByteArray Sw(const char* pHex)
{
    return QByteArray::fromHex(pHex);
}

inline QByteArray Encrypt(const QByteArray& key, const QByteArray& block)
{
    QByteArray out(8, '\0');
    TripleDesBlock(reinterpret_cast<const unsigned char*>(block.constData()),
                   reinterpret_cast<const unsigned char*>(key.constData()), reinterpret_cast<unsigned char*>(out.data()),
                   kDesModeEncrypt);
    return out;
}

}  // namespace cardmodels

class CpuCardModel : public VirtualCard
{
public:
    // key1 and key2 are the card's external-authentication keys (16 bytes each).
    CpuCardModel(const QByteArray& serial, const QByteArray& key1, const QByteArray& key2)
        : m_serial(serial), m_keys{key1, key2}
    {
    }

    void refuseSerial(bool bRefuse) { m_bRefuseSerial = bRefuse; }
    void ignoreWrites(bool bIgnore) { m_bIgnoreWrites = bIgnore; }
    QByteArray file() const { return m_file; }
    int writes() const { return m_nWrites; }
    int challenges() const { return m_nChallenges; }

    void Reset() override
    {
        m_selected.clear();
        m_challenge.clear();
        m_nAuthenticated = 0;
    }

    QByteArray Transmit(const QByteArray& apdu) override
    {
        using cardmodels::Sw;
        if (apdu.size() < 4)
            return Sw("6700");
        const uint8_t nIns = uint8_t(apdu.at(1));
        const uint8_t nP2 = uint8_t(apdu.at(3));
        const QByteArray data = apdu.mid(5);
        switch (nIns) {
        case 0xCA:  // GET DATA: the serial
            return m_bRefuseSerial ? Sw("6A81") : m_serial + Sw("9000");
        case 0xA4:  // SELECT
            m_selected = data;
            return Sw("9000");
        case 0x84:  // GET CHALLENGE
            ++m_nChallenges;
            m_challenge = QByteArray(8, '\0');
            for (char& c : m_challenge)
                c = char(QRandomGenerator::global()->bounded(256));
            return m_challenge + Sw("9000");
        case 0x82: {  // EXTERNAL AUTHENTICATE with key P2
            const bool bOk = (nP2 == 1 || nP2 == 2) && m_challenge.size() == 8
                             && data == cardmodels::Encrypt(m_keys[nP2 - 1], m_challenge);
            m_challenge.clear();
            m_nAuthenticated = bOk ? nP2 : 0;
            return Sw(bOk ? "9000" : "6300");
        }
        case 0xD6:  // UPDATE BINARY: needs key 2
            if (m_selected != QByteArray::fromHex("EF02") || m_nAuthenticated != 2)
                return Sw("6982");
            ++m_nWrites;
            if (!m_bIgnoreWrites)
                m_file.replace(0, data.size(), data);
            return Sw("9000");
        case 0xB0:  // READ BINARY: needs key 1
            if (m_selected != QByteArray::fromHex("EF02") || m_nAuthenticated != 1)
                return Sw("6982");
            return m_file.left(8) + Sw("9000");
        default:
            return Sw("6D00");
        }
    }

private:
    QByteArray m_serial;
    QByteArray m_keys[2];
    QByteArray m_file = QByteArray(16, '\0');
    QByteArray m_selected;
    QByteArray m_challenge;
    int m_nAuthenticated = 0;
    int m_nWrites = 0;
    int m_nChallenges = 0;
    bool m_bRefuseSerial = false;
    bool m_bIgnoreWrites = false;
};

class PsamModel : public VirtualCard
{
public:
    // The keys of usage 0x10, versions 1 and 2.
    PsamModel(const QByteArray& key1, const QByteArray& key2) : m_keys{key1, key2} {}

    void Reset() override
    {
        m_nVersion = 0;
        m_result.clear();
    }

    QByteArray Transmit(const QByteArray& apdu) override
    {
        using cardmodels::Sw;
        if (apdu.size() < 5)
            return Sw("6700");
        const uint8_t nIns = uint8_t(apdu.at(1));
        switch (nIns) {
        case 0x1A:  // initialise DES: usage P1, version P2
            if (uint8_t(apdu.at(2)) != 0x10 || (apdu.at(3) != 1 && apdu.at(3) != 2))
                return Sw("6A88");
            m_nVersion = apdu.at(3);
            return Sw("9000");
        case 0xFA:  // encrypt: the answer waits for GET RESPONSE
            if (m_nVersion == 0)
                return Sw("6985");
            m_result = cardmodels::Encrypt(m_keys[m_nVersion - 1], apdu.mid(5, 8));
            return Sw("6108");
        case 0xC0:  // GET RESPONSE
            if (m_result.isEmpty())
                return Sw("6985");
            return m_result + Sw("9000");
        default:
            return Sw("6D00");
        }
    }

private:
    QByteArray m_keys[2];
    int m_nVersion = 0;
    QByteArray m_result;
};
