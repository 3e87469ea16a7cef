// The CPU card of card-check type 3. Every read derives the card number from the
// card's serial with the card password, authenticates to the card through the
// PSAM, writes the number into the card's binary file and reads it back; only a
// read-back that matches gives the card number.

#include "CardReadOper.h"

#include "DesCipher.h"
#include "Helpers.h"
#include "ReaderWait.h"
#include "SmartCardAccess.h"

#include <openssl/crypto.h>

namespace {

// The card password of a CPU card is a two-key triple-DES key.
constexpr int kCardKeyDigits = 32;
constexpr int kCardKeyBytes = kCardKeyDigits / 2;
constexpr int kSerialBytes = SmartCardAccess::kSerialBytes;
constexpr int kSerialDigits = 2 * kSerialBytes;
// The card number written to and read back from the card: 4 bytes.
constexpr int kCardNumberDigits = 8;
// GET CHALLENGE gives 8 bytes.
constexpr int kChallengeDigits = 16;
// PSAM modules 0 to 3.
constexpr int kMaxPsamSlot = 3;
constexpr int kCommandPauseMsec = 10;
constexpr int kResetPauseMsec = 20;

// The command texts as the card and the PSAM take them.
const char* const kSelectMasterFile = "00a40000023f00";
const char* const kSelectApplication = "00a40000023f01";
const char* const kSelectCardIdFile = "00a4000002ef02";
const char* const kGetChallenge = "0084000008";
const char* const kPsamInitKey2 = "801a100200'";
const char* const kPsamInitKey1 = "801a100100'";
const char* const kPsamEncrypt = "80fa000008";
const char* const kGetResponse = "00c0000008'";
const char* const kExternalAuthKey2 = "0082000208";
const char* const kExternalAuthKey1 = "0082000108";
const char* const kUpdateBinary = "00d6000004";
const char* const kReadBinary = "00b0000008'";

}  // namespace

QString CardReadOper::PaddedCardPassword(const QString& strPassword)
{
    // Left-padded with 'F' to the key's length; a longer text keeps its end.
    return (QString(kCardKeyDigits, QLatin1Char('F')) + strPassword).right(kCardKeyDigits);
}

QString CardReadOper::ApduErrorText(int nCode)
{
    return QStringLiteral("(%1)").arg(nCode);
}

void CardReadOper::FindSmartCard()
{
    if (m_bSmartCardOpen) {
        m_pSmartCard->CloseDevice(m_nSmartCardHandle);
        m_bSmartCardOpen = false;
    }
    if (m_pSmartCard->CountReaders() < 1) {
        m_strStatus = Text("NO find CPU device");
        return;
    }
    const int nResult = m_pSmartCard->OpenDevice(&m_nSmartCardHandle);
    if (nResult < 0) {
        m_strStatus = Text("Open  CPU Device error!") + QString::number(nResult);
        return;
    }
    m_bSmartCardOpen = true;
    if (nPsamCardSlot < 0 || nPsamCardSlot > kMaxPsamSlot || ResetPsam() < 0) {
        m_strStatus = Text("PsamCardSlot error!");
        return;
    }
    m_bSmartCardReady = true;
}

int CardReadOper::ResetPsam()
{
    const int nSlot = SmartCardAccess::kPsamSlotBase + nPsamCardSlot;
    int nResult = m_pSmartCard->ResetSlot(m_nSmartCardHandle, nSlot);
    if (nResult < 0)
        nResult = m_pSmartCard->ResetSlot(m_nSmartCardHandle, nSlot);
    return nResult;
}

void CardReadOper::DropSmartCard()
{
    m_strCurrentCard.clear();
    if (m_bSmartCardOpen)
        m_pSmartCard->CloseDevice(m_nSmartCardHandle);
    m_bSmartCardOpen = false;
    m_bSmartCardReady = false;
}

void CardReadOper::ReadSmartCard()
{
    m_nAnswerCode = 0;
    ReaderWait::Pause(kCommandPauseMsec);
    if (!m_bSmartCardReady) {
        FindDevices();
        return;
    }
    m_strStatus.clear();
    QByteArray serial;
    int nResult = m_pSmartCard->OpenCard(m_nSmartCardHandle, SmartCardAccess::kCardSlot, &serial);
    if (nResult < 0) {
        if (SmartCardAccess::IsDeviceLost(nResult)) {
            DropSmartCard();
            ReaderWait::Pause(kCommandPauseMsec);
        } else if (nResult == SmartCardAccess::kSerialRefused) {
            // A card lies there but gives no serial to derive its number from.
            m_strStatus = ApduErrorText(nResult);
        }
        // No card: the next poll looks again.
        return;
    }
    const QString strSerial = BytesToHexString(serial.constData(), kSerialBytes);
    nResult = m_pSmartCard->ResetSlot(m_nSmartCardHandle, SmartCardAccess::kCardSlot);
    ReaderWait::Pause(kResetPauseMsec);
    if (nResult < 0)
        nResult = m_pSmartCard->ResetSlot(m_nSmartCardHandle, SmartCardAccess::kCardSlot);
    if (nResult < 0) {
        if (SmartCardAccess::IsDeviceLost(nResult)) {
            DropSmartCard();
            ReaderWait::Pause(kCommandPauseMsec);
        }
        return;
    }
    WriteCardId(strSerial);
}

bool CardReadOper::SendApdu(const QByteArray& command, QByteArray* pAnswer, int nSlot)
{
    const int nResult = m_pSmartCard->SendHexCommand(m_nSmartCardHandle, nSlot, command, pAnswer);
    ReaderWait::Pause(kCommandPauseMsec);
    if (nResult >= 0)
        return true;
    m_strStatus = ApduErrorText(nResult);
    if (SmartCardAccess::IsDeviceLost(nResult))
        DropSmartCard();
    return false;
}

bool CardReadOper::SelectCardFiles()
{
    QByteArray answer;
    for (const char* pCommand : {kSelectMasterFile, kSelectApplication, kSelectCardIdFile}) {
        if (!SendApdu(pCommand, &answer, SmartCardAccess::kCardSlot))
            return false;
    }
    return true;
}

bool CardReadOper::AuthenticateCard(int nKeyFlag)
{
    QByteArray answer;
    if (!SendApdu(kGetChallenge, &answer, SmartCardAccess::kCardSlot))
        return false;
    const QByteArray challenge = answer.left(kChallengeDigits);
    if (nPsamCardSlot < 0 || nPsamCardSlot > kMaxPsamSlot) {
        m_strStatus = Text("PsamCardSlot RRROR!");
        return false;
    }
    const int nPsamSlot = SmartCardAccess::kPsamSlotBase + nPsamCardSlot;
    const char* pInit = nKeyFlag ? kPsamInitKey2 : kPsamInitKey1;
    if (!SendApdu(pInit, &answer, nPsamSlot)) {
        // A PSAM that lost its session gets one reset and one more try.
        if (!m_bSmartCardReady || ResetPsam() < 0 || !SendApdu(pInit, &answer, nPsamSlot))
            return false;
    }
    if (!SendApdu(QByteArray(kPsamEncrypt) + challenge, &answer, nPsamSlot))
        return false;
    QByteArray encrypted;
    if (!SendApdu(kGetResponse, &encrypted, nPsamSlot))
        return false;
    const char* pAuthenticate = nKeyFlag ? kExternalAuthKey2 : kExternalAuthKey1;
    if (!SendApdu(QByteArray(pAuthenticate) + encrypted, &answer, SmartCardAccess::kCardSlot))
        return false;
    return (answer.size() > 0 && answer.at(0) == '9') || (answer.size() > 1 && answer.at(1) == '0');
}

void CardReadOper::WriteCardId(const QString& strSerial)
{
    if (m_strPassword.size() != kCardKeyDigits)
        m_strPassword = PaddedCardPassword(m_strPassword);
    if (strSerial.size() != kSerialDigits || !SelectCardFiles() || !AuthenticateCard(1))
        return;

    // The serial followed by four zero bytes, encrypted with the card password.
    unsigned char block[kDesBlockBytes] = {};
    unsigned char key[kCardKeyBytes] = {};
    unsigned char derived[kDesBlockBytes] = {};
    const bool bDerived = HexStringToBytes(strSerial, block, kSerialBytes) == kSerialBytes
                          && HexStringToBytes(m_strPassword, key, kCardKeyBytes) == kCardKeyBytes
                          && TripleDesBlock(block, key, derived, kDesModeEncrypt);
    OPENSSL_cleanse(key, sizeof(key));
    if (!bDerived)
        return;
    const QString strCardNumber = BytesToHexString(reinterpret_cast<const char*>(derived), kCardNumberDigits / 2);

    QByteArray answer;
    if (!SendApdu(QByteArray(kUpdateBinary) + strCardNumber.toLatin1(), &answer, SmartCardAccess::kCardSlot)
        || !AuthenticateCard(0) || !SendApdu(kReadBinary, &answer, SmartCardAccess::kCardSlot))
        return;
    const QString strReadBack = QString::fromLatin1(answer.left(kCardNumberDigits))
                                    .leftJustified(kCardNumberDigits, QLatin1Char('0'));
    if (strReadBack == strCardNumber) {
        m_strCurrentCard = strCardNumber;
        m_strStatus.clear();
    }
}
