#pragma once

#include "BackgroundJob.h"
#include "PersonRecords.h"
#include "StaffFields.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

#include <deque>
#include <optional>
#include <vector>

// The card records of a drawing (the controllers' cards read back) stored on
// a thread of its own while the controllers are still being read: a read
// brings its cards faster than one transaction a card can store them, and a
// store and a redraw of the lists per card froze the window for minutes at a
// site. The window hands each record over with the cached person its card
// names (found through the card index) and says when the last read ended;
// the cards are stored a batch at a time, each batch one transaction, and a
// batch the database refuses is stored card by card, so that only the cards
// it refuses are left out. A person the drawing stored already is taken as
// this drawing left it, not as the window's cache holds it. What a card
// record holds otherwise is stored alone, on the person as stored now, and
// each person stored is read back as stored: another client may have changed
// the rest of it since the window read it.
//
// A cancel (between batches) keeps the batches stored. What was stored is
// handed back once the job ended: the window takes it into its caches once.
class DrawnCardStore : public BackgroundJob
{
public:
    // Card records per transaction.
    static constexpr int kCardsPerBatch = 300;

    // A person the drawing stored, as it stands now.
    struct Person
    {
        STAFF staff;
        bool bNew = false;
    };

    explicit DrawnCardStore(QObject* parent = nullptr);
    ~DrawnCardStore() override;

    void Start();
    // The window's thread: a card record of the running read, and the cached
    // person its card names (none: a card nobody holds).
    void Add(ACCESSRIGHT record, std::optional<STAFF> cached);
    // The window's thread: the last read has ended; the job ends once the
    // cards it has are stored.
    void EndOfCards();

    // After FinishedSignal:
    bool Cancelled() const { return m_bCancelled; }
    int Received() const;
    int Stored() const { return m_nStored; }
    // The persons stored, each once, in the order first stored, as stored.
    const std::vector<Person>& Persons() const { return m_persons; }
    // A person stored could not be read back: Persons() may hold it as this
    // drawing planned it, and the window reads the persons again.
    bool ReadBackFailed() const { return m_bReadBackFailed; }
    // Why cards were refused: each reason once, with the cards it refused.
    QStringList Refusals() const;

    // ProgressSignal: cards taken (stored, refused or with nothing to store)
    // of the cards received so far.

private:
    struct Card
    {
        ACCESSRIGHT record;
        std::optional<STAFF> cached;
    };
    // What one card record stores, planned against what is stored already.
    struct Planned
    {
        QString strKey;
        // The card as the controller holds it.
        QString strCard;
        STAFF after;
        // What a changed person's store writes.
        StaffFields fields;
        bool bNew = false;
        bool bChanged = false;
        bool bRight = false;
        ACCESSRIGHT right;
        QString strDevice;
        // A card whose person holds its data and right already.
        bool Nothing() const { return !bNew && !bChanged && !bRight; }
    };

    void Run();
    // Waits for a batch's worth of cards or the end; false once cancelled.
    bool TakeCards(std::deque<Card>* pCards, bool* pbLast);
    Planned Plan(const Card& card, const QHash<QString, Planned>& batch) const;
    // Stores the plans as one transaction; the database's reason when refused.
    bool Store(const std::vector<Planned>& plans, QString* pError);
    // The stored plans' persons read back as stored.
    void ReadBack(std::vector<Planned>* pPlans);
    void Took(const Planned& plan);
    void Refused(const QString& strError);

    mutable QMutex m_mutex;
    QWaitCondition m_cardsCame;
    std::deque<Card> m_incoming;
    int m_nReceived = 0;
    bool m_bEnd = false;

    // The job's thread only until FinishedSignal.
    bool m_bCancelled = false;
    bool m_bReadBackFailed = false;
    int m_nTaken = 0;
    int m_nStored = 0;
    // Each card's person as this drawing stored it, by card key and by code.
    QHash<QString, int> m_personByKey;
    QHash<QString, int> m_personByCode;
    std::vector<Person> m_persons;
    QStringList m_reasons;
    QList<int> m_reasonCounts;
};
