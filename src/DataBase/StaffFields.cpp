/*
 * Lays the fields that carry a value over a person record in memory and leaves the others
 * untouched; nothing is written to the database here. An optional holding 0 or an empty text still
 * counts as a value and overwrites.
 */
#include "StaffFields.h"

#include "SqlColumnValues.h"

void StaffFields::ApplyTo(STAFF* pStaff) const
{
    if (ORVOSTATUS)
        pStaff->ORVOSTATUS = *ORVOSTATUS;
    if (ATTSTATUS)
        pStaff->ATTSTATUS = *ATTSTATUS;
    if (START_DATE)
        pStaff->START_DATE = *START_DATE;
    if (END_DATE)
        pStaff->END_DATE = *END_DATE;
    if (DEPT_FULL_NAME)
        pStaff->DEPT_ID = pStaff->DEPT_FULL_NAME = SinglePathBackslashes(*DEPT_FULL_NAME);
    if (CARD_NUMBER)
        pStaff->CARD_NUMBER = *CARD_NUMBER;
    if (CARD_TYPE)
        pStaff->CARD_TYPE = *CARD_TYPE;
    if (PASSWORD)
        pStaff->PASSWORD = *PASSWORD;
    if (FirstEnter)
        pStaff->FirstEnter = *FirstEnter;
    if (USE_NUMBER)
        pStaff->USE_NUMBER = *USE_NUMBER;
    // Same order as emptyFingerprints, so index n means the same finger in both; a template
    // already in the record wins.
    QString* templates[] = {&pStaff->FingerPrint1Data, &pStaff->FingerPrint2Data, &pStaff->FingerPrint3Data};
    for (size_t n = 0; n < emptyFingerprints.size(); ++n)
        if (emptyFingerprints[n] && templates[n]->isEmpty())
            *templates[n] = *emptyFingerprints[n];
    if (OWNER_ACCESS_RIGHT_STATE)
        pStaff->OWNER_ACCESS_RIGHT_STATE = *OWNER_ACCESS_RIGHT_STATE;
}
