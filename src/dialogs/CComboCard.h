#pragma once

#include "AccountRecords.h"
#include "ComboGroupDialog.h"

#include <QString>
#include <QVariantList>

#include <vector>

// New multi-card groups: the operator picks doors (filtered by area), fills up
// to four small groups with persons who hold a right on those doors (filtered
// by department), and confirms; every chosen door gets a group with the same
// small groups, stored, listed by the main window and written to the
// controllers. A door that has a group already is left as it is.
class CComboCard : public ComboGroupDialog
{
    Q_OBJECT

public:
    CComboCard(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Prepares the dialog for a new group (null) or for the group of the
    // given record's id as stored now (false, the operator told, when it is
    // gone or was not read); the caller shows it.
    bool OpenComboCard(const COMBOCARD_GROUP* pGroup);

public slots:
    void OnSelectedAreaInfo(QString strAreaName);
    void OnBtnTabChangeClick(QVariantList qListDoors);
    void OnBtnClickOK(QVariantList qListDoors, QVariantList qListPersons, int nWeekIndex);

private:
    // The cached door of a key "device/door", with its controller; null when none.
    DEVICE_DOOR* DoorOfKey(const QString& strKey, DEVICE** ppDevice) const;
    void OfferDoors(const QString& strAreaFilter);
    void ShowError(const char* pText);

    std::vector<DEVICE>* m_pDevices = nullptr;
    std::vector<AREA> m_vecArea;
    QString m_strAreaFilter;
};
