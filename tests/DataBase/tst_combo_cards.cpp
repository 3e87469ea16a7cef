// Multi-card groups against the real server: a door's group with its small groups
// is added, listed, switched off, read per controller, changed and deleted; and
// the persons a group dialog may offer for a door.

#include "DbTestFixture.h"
#include "Helpers.h"

#include <QtTest>

namespace {

// Builds a member of which only the card and the open type count. The small group number and group
// id are wrong on purpose: reading 3 and "0|3" back later shows that a write takes them from the
// member's place in the array and from the group's door and controller.
COMBOCARD_PERSON Member(const QString& strCard, int nOpenType = 1)
{
    COMBOCARD_PERSON member;
    member.CARDID = strCard;
    member.OPENTYPE = nOpenType;
    member.SMALLGROUPNO = 5;  // ignored: the list decides
    member.GROUP_ID = "ignored";
    return member;
}

// Sorted, so a comparison does not depend on the order in which the rows come back. Duplicates are
// kept, so a member read twice still fails the comparison.
QStringList Cards(const std::vector<COMBOCARD_PERSON>& members)
{
    QStringList cards;
    for (const COMBOCARD_PERSON& member : members)
        cards << member.CARDID;
    cards.sort();
    return cards;
}

}  // namespace

// Drives the group calls of CDataBase and checks the result twice: through its own reads, and
// through the fixture's direct SQL, which also shows rows that the reads leave out. init refills
// the tables before each test function and each data row, so the tests need no order among
// themselves. A stored group's id is its door and controller, so door 0 of controller 3 is "0|3".
class TestComboCards : public QObject
{
    Q_OBJECT

private:
    DbTestFixture m_fixture{"combocards"};
    // Null until initTestCase has called Start; init checks it before it touches the tables.
    CDataBase* m_pDb = nullptr;

    // An empty text from AdminExec means success. A failed QCOMPARE leaves this helper only: the
    // test is marked as failed, but its caller runs on.
    void Exec(const QString& strSql) { QCOMPARE(m_fixture.AdminExec(strSql), QString()); }

    // Controllers 3 and 5 with doors 0 to 2 each; controller 7 is disabled, door 2
    // of controller 5 is disabled. Persons P1 to P4 hold cards C1 to C4; P4 was removed.
    void InsertMasterData()
    {
        // The rights and roles must go too: eligiblePersonsAreActiveOnes inserts the same rows
        // again for each of its data rows.
        for (const char* pszTable : {"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_owner", "ACM_OWNER_EXIT",
                                     "ACM_ACCESS_DEVICE_RIGHT", "ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"})
            Exec(QString("DELETE FROM %1").arg(pszTable));
        for (int nDevice : {3, 5, 7}) {
            Exec(QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) "
                         "VALUES ('%1', '127.0.0.%1', '%2')")
                     .arg(nDevice)
                     .arg(nDevice == 7 ? 0 : 1));
            // The doors of controller 7 stay enabled, so a group there can drop out of a read only
            // because of its controller. Each arg call fills all places of its marker, so one
            // nDoor serves the door's code, name and index.
            for (int nDoor = 0; nDoor < 3; ++nDoor)
                Exec(QString("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, "
                             "ENABLE, ROLE_IDS) VALUES ('%1', '%2', 'Door %1-%2', '%2', '%3', '4,9')")
                         .arg(nDevice)
                         .arg(nDoor)
                         .arg(nDevice == 5 && nDoor == 2 ? 0 : 1));
        }
        for (int nPerson = 1; nPerson <= 4; ++nPerson)
            Exec(QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS) "
                         "VALUES ('P%1', 'Person %1', 'C%1', '%2')")
                     .arg(nPerson)
                     .arg(nPerson == 4 ? 0 : 1));
    }

    // Leaves members, counts and ENABLE at the defaults of the structure; the tests rely on a new
    // group being enabled. The id is a dummy, since add and modify work out their own from door
    // and controller.
    COMBOCARD_GROUP GroupOf(int nDoor, int nDevice)
    {
        COMBOCARD_GROUP group;
        group.DOORNO = nDoor;
        group.DEVICENO = nDevice;
        group.GROUP_ID = "whatever";
        return group;
    }

    // The pointer leads into the caller's vector and holds only until that vector changes. It is
    // null when the id is not listed, so check it before use.
    const COMBOCARD_GROUP* Find(const std::vector<COMBOCARD_GROUP>& groups, const QString& strId)
    {
        for (const COMBOCARD_GROUP& group : groups)
            if (group.GROUP_ID == strId)
                return &group;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_DB(m_fixture.server);
        m_pDb = m_fixture.Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    void init()
    {
        if (m_pDb)
            InsertMasterData();
    }

    void addStoresSmallGroupsWithClampedCounts()
    {
        COMBOCARD_GROUP group = GroupOf(0, 3);
        // Index 0 is small group 1. Index 1 stays empty between two filled ones, which shows that
        // the small groups keep their numbers and do not move up.
        group.SMALLGROUP_PERSONS[0] = {Member("C1"), Member("C2")};
        group.SMALLGROUP1_VALIDPERSONCOUNT = 3;  // more than its two members
        group.SMALLGROUP_PERSONS[2] = {Member("C3", 6)};
        group.SMALLGROUP3_VALIDPERSONCOUNT = -1;  // negative counts as too many
        group.VALIDPERSONCOUNT = 3;
        QVERIFY2(m_pDb->AddMuchCardOpenDoor(group), qPrintable(m_pDb->GetLastError()));

        // In order: the id, 2 small groups that have members, then the counts 2 (3 lowered to the
        // two members), 0 (empty) and 1 (-1 replaced by the one member), and enabled. The test
        // never sets VALIDGROUPCOUNT; the add brings it to 2.
        QCOMPARE(m_fixture.AdminValue("SELECT CONCAT_WS(',', GROUP_ID, VALIDGROUPCOUNT, SMALLGROUP1_VALIDPERSONCOUNT, "
                                      "SMALLGROUP2_VALIDPERSONCOUNT, SMALLGROUP3_VALIDPERSONCOUNT, ENABLE) "
                                      "FROM ACM_COMBOCARD_GROUP"),
                 QString("0|3,2,2,0,1,1"));

        std::vector<COMBOCARD_GROUP> all;
        QVERIFY(m_pDb->GetAllMuchCardOpenDoor(&all));
        QCOMPARE(int(all.size()), 1);
        const COMBOCARD_GROUP& read = all[0];
        QCOMPARE(read.GROUP_ID, QString("0|3"));
        QCOMPARE(read.DOORNO, 0);
        QCOMPARE(read.DEVICENO, 3);
        // Address, door name and roles were not set in the group; the read takes them from the
        // controller and door rows.
        QCOMPARE(read.DEVICE_IP, QString("127.0.0.3"));
        QCOMPARE(read.DOOR_NAME, QString("Door 3-0"));
        QCOMPARE(read.ROLE_IDS, QString("4,9"));
        QCOMPARE(read.VALIDPERSONCOUNT, 3);
        QCOMPARE(read.VALIDGROUPCOUNT, 2);
        QVERIFY(read.ENABLE);
        QCOMPARE(Cards(read.SMALLGROUP_PERSONS[0]), QStringList({"C1", "C2"}));
        QVERIFY(read.SMALLGROUP_PERSONS[1].empty());
        QCOMPARE(int(read.SMALLGROUP_PERSONS[2].size()), 1);
        const COMBOCARD_PERSON& member = read.SMALLGROUP_PERSONS[2][0];
        QCOMPARE(member.GROUP_ID, QString("0|3"));
        QCOMPARE(member.SMALLGROUPNO, 3);
        // The member was saved without a person. The read finds P3 because P3 holds card C3.
        QCOMPARE(member.OWNER_CODE, QString("P3"));
        QCOMPARE(member.OWNER_Name, QString("Person 3"));
        QCOMPARE(member.OPENTYPE, 6);
    }

    // A group without members is no error: it is stored, with its counts brought down to 0.
    void addWithoutMembersLowersEveryCount()
    {
        COMBOCARD_GROUP group = GroupOf(1, 3);
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        QCOMPARE(m_fixture.AdminValue("SELECT CONCAT_WS(',', VALIDGROUPCOUNT, SMALLGROUP1_VALIDPERSONCOUNT, "
                                      "SMALLGROUP5_VALIDPERSONCOUNT) FROM ACM_COMBOCARD_GROUP"),
                 QString("0,0,0"));
    }

    void disableReadPerControllerAndDelete()
    {
        COMBOCARD_GROUP onThree = GroupOf(1, 3);
        onThree.SMALLGROUP_PERSONS[0] = {Member("C1")};
        COMBOCARD_GROUP onFive = GroupOf(0, 5);
        onFive.SMALLGROUP_PERSONS[1] = {Member("C2"), Member("C4")};  // C4's person was removed
        // These two are stored like the others but must not be listed: one has a disabled door,
        // the other a disabled controller.
        COMBOCARD_GROUP onDisabledDoor = GroupOf(2, 5);
        COMBOCARD_GROUP onDisabledDevice = GroupOf(0, 7);
        for (const COMBOCARD_GROUP& group : {onThree, onFive, onDisabledDoor, onDisabledDevice})
            QVERIFY(m_pDb->AddMuchCardOpenDoor(group));

        QVERIFY(m_pDb->SetMuchCardOpenDoorEnable("0|5", false));
        std::vector<COMBOCARD_GROUP> all;
        QVERIFY(m_pDb->GetAllMuchCardOpenDoor(&all));
        // Two of the four remain. The group just switched off is one of them: its own ENABLE is a
        // flag to be read, not a reason to leave it out.
        QCOMPARE(int(all.size()), 2);
        QVERIFY(Find(all, "1|3") && Find(all, "1|3")->ENABLE);
        const COMBOCARD_GROUP* pOff = Find(all, "0|5");
        QVERIFY(pOff);
        QVERIFY(!pOff->ENABLE);
        QCOMPARE(Cards(pOff->SMALLGROUP_PERSONS[1]), QStringList({"C2"}));

        std::vector<COMBOCARD_GROUP> ofFive;
        // The read for one controller also returns the switched-off group, so a caller has to look
        // at ENABLE. Unlike the full list it leaves ROLE_IDS empty.
        QVERIFY(m_pDb->GetDeviceMuchCardOpenDoor(&ofFive, 5));
        QCOMPARE(int(ofFive.size()), 1);
        QCOMPARE(ofFive[0].GROUP_ID, QString("0|5"));
        QCOMPARE(ofFive[0].ROLE_IDS, QString());
        std::vector<COMBOCARD_GROUP> ofSeven;
        // A disabled controller gives success with no groups, not an error.
        QVERIFY(m_pDb->GetDeviceMuchCardOpenDoor(&ofSeven, 7));
        QVERIFY(ofSeven.empty());

        QVERIFY(m_pDb->SetMuchCardOpenDoorEnable("0|5", true));
        COMBOCARD_GROUP one;
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|5", &one));
        QVERIFY(one.ENABLE);
        QCOMPARE(one.DEVICENO, 5);

        QVERIFY(m_pDb->DeleteMuchCardOpenDoor("0|5"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '0|5'"), QString("0"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = '0|5'"),
                 QString("0"));
        // Emptied first, because it still holds the group from the earlier read and the check
        // below must see the result of this read alone.
        ofFive.clear();
        QVERIFY(m_pDb->GetDeviceMuchCardOpenDoor(&ofFive, 5));
        QVERIFY(ofFive.empty());
        // Deleting an id that is not stored counts as success.
        QVERIFY(m_pDb->DeleteMuchCardOpenDoor("9|9"));
        // A group that is gone leaves the caller's record as it was.
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|5", &one));
        QCOMPARE(one.GROUP_ID, QString("0|5"));
        QVERIFY(one.ENABLE);
    }

    void modifyReplacesMembersWithoutClamping()
    {
        COMBOCARD_GROUP group = GroupOf(0, 3);
        group.SMALLGROUP_PERSONS[0] = {Member("C1"), Member("C2")};
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));

        // The group still carries the dummy id, so the change must find its row by door and
        // controller.
        group.SMALLGROUP_PERSONS[0] = {Member("C3")};
        group.SMALLGROUP1_VALIDPERSONCOUNT = 3;
        group.VALIDGROUPCOUNT = 4;
        group.ENABLE = false;
        QVERIFY(m_pDb->ModifyMuchCardOpenDoor(group));

        COMBOCARD_GROUP read;
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|3", &read));
        // Add would have lowered 3 to the one member left and 4 to the one small group in use;
        // modify stores both numbers as given.
        QCOMPARE(read.SMALLGROUP1_VALIDPERSONCOUNT, 3);
        QCOMPARE(read.VALIDGROUPCOUNT, 4);
        QVERIFY(!read.ENABLE);
        QCOMPARE(Cards(read.SMALLGROUP_PERSONS[0]), QStringList({"C3"}));
        // Counted in the table itself, since a read could hide leftover rows of C1 and C2.
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("1"));
    }

    // A change of a group that is not stored (deleted meanwhile) is refused:
    // its members are not left behind for no group.
    void modifyOfAGroupNotStoredIsRefused()
    {
        // init has emptied the group table, so "0|3" names no row here.
        COMBOCARD_GROUP group = GroupOf(0, 3);
        group.SMALLGROUP_PERSONS[0] = {Member("C1")};
        QVERIFY(!m_pDb->ModifyMuchCardOpenDoor(group));
        QVERIFY(!m_pDb->GetLastError().isEmpty());
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("0"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("0"));
    }

    // A member the server refuses (a card number longer than the column) fails
    // the whole write: an add leaves no group, a modify leaves the old members.
    void refusedMemberLeavesTheStoredGroup()
    {
        COMBOCARD_GROUP group = GroupOf(0, 3);
        // The good card comes first: a write that merely stopped at the bad one would leave a row
        // for C1 behind.
        group.SMALLGROUP_PERSONS[0] = {Member("C1"), Member(QString(60, QLatin1Char('9')))};
        QVERIFY(!m_pDb->AddMuchCardOpenDoor(group));
        QVERIFY(!m_pDb->GetLastError().isEmpty());
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("0"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("0"));

        group.SMALLGROUP_PERSONS[0] = {Member("C1"), Member("C2")};
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        COMBOCARD_GROUP changed = group;
        // Switched off as well, so the check below shows that the change to the group's own row is
        // undone along with its members.
        changed.ENABLE = false;
        changed.SMALLGROUP_PERSONS[0] = {Member("C3"), Member(QString(60, QLatin1Char('9')))};
        QVERIFY(!m_pDb->ModifyMuchCardOpenDoor(changed));
        COMBOCARD_GROUP read;
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|3", &read));
        QVERIFY(read.ENABLE);
        QCOMPARE(Cards(read.SMALLGROUP_PERSONS[0]), QStringList({"C1", "C2"}));
    }

    // A member is its person's while the person holds a card of the
    // member's list, in any of the card's forms: a card written again in
    // another form since, a person holding a list, a member saved with one.
    void membersFollowTheirPersonsCards_data()
    {
        QTest::addColumn<QString>("cardsNow");  // P1's cards when the group is read
        QTest::addColumn<QString>("saved");     // the member's card as the group was saved
        QTest::addColumn<QString>("member");    // the person read as the member, "" none
        // The card a group write sends for the member, whatever it was saved
        // with: the first card P1 holds now, in the card's one form; none
        // when P1 is no member.
        QTest::addColumn<QString>("written");
        QTest::newRow("as saved") << "C1" << "C1" << "P1" << "000000C1";
        // "C1" and "000000C1" are one card: the written form has eight digits, filled with zeros
        // in front, and capital letters.
        QTest::newRow("written again with zeros") << "000000C1" << "C1" << "P1" << "000000C1";
        QTest::newRow("written again in lower case") << "00ab12cd" << "AB12CD" << "P1" << "00AB12CD";
        // The saved card is only the second in P1's list. It still finds P1, but the card written
        // is the first of the list, 11111111.
        QTest::newRow("a list holding the card") << "11111111,000000c1" << "c1" << "P1" << "11111111";
        QTest::newRow("saved as a list, kept") << "11111111,22222222" << "11111111,22222222" << "P1" << "11111111";
        // One common card is enough: 11111111 is gone, but 22222222 still ties the member to P1.
        // The blank after the comma does not matter.
        QTest::newRow("saved as a list, one card left") << "22222222" << "11111111, 22222222" << "P1" << "22222222";
        QTest::newRow("the card given up") << "D1" << "C1" << "" << "";
    }
    void membersFollowTheirPersonsCards()
    {
        QFETCH(QString, cardsNow);
        QFETCH(QString, saved);
        QFETCH(QString, member);
        COMBOCARD_GROUP group = GroupOf(0, 3);
        // C2 never changes hands, so P2 must come through in every row, also when P1 drops out.
        group.SMALLGROUP_PERSONS[0] = {Member(saved), Member("C2")};
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        // Changed after the group was saved, so the stored member keeps its old text while the
        // person's card moves on.
        Exec(QString("UPDATE ACM_owner SET CARD_NUMBER = '%1' WHERE OWNER_CODE = 'P1'").arg(cardsNow));
        COMBOCARD_GROUP read;
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|3", &read));
        QStringList members;
        for (const COMBOCARD_PERSON& person : read.SMALLGROUP_PERSONS[0])
            members << person.OWNER_CODE + ":" + person.CARDID;
        QStringList expected{"P2:C2"};
        // The read gives the card as it was saved, not in the eight-digit form. The lists are
        // compared unsorted, so P1 must also stay ahead of P2.
        if (!member.isEmpty())
            expected.prepend(member + ":" + saved);
        QCOMPARE(members, expected);
        QFETCH(QString, written);
        std::vector<COMBOCARD_GROUP> groups{read};
        // Works on the groups in place: the members in the vector are replaced by those a write
        // would send.
        QVERIFY2(m_pDb->TakeComboMembersNow(&groups), qPrintable(m_pDb->GetLastError()));
        QStringList sent;
        for (const COMBOCARD_PERSON& person : groups[0].SMALLGROUP_PERSONS[0])
            sent << person.OWNER_CODE + ":" + person.CARDID;
        expected = QStringList{"P2:000000C2"};
        if (!member.isEmpty())
            expected.prepend(member + ":" + written);
        QCOMPARE(sent, expected);
    }

    // A write takes each member as whoever holds its saved card now, one
    // record per person: the same for the group read from the database and
    // for the window's record of it, which still names the person the card
    // was saved for. P1's C1 is given to another person, P1 gets D1.
    void aWriteTakesWhoeverHoldsTheSavedCardNow_data()
    {
        QTest::addColumn<QString>("holder");      // who is given C1
        QTest::addColumn<QString>("holderCards");  // that person's cards then
        QTest::addColumn<QStringList>("written");  // small group 1 as written
        // P3 steps into P1's place at the head of the list, because the card decides and not the
        // person it was saved for.
        QTest::newRow("given to a person outside the group")
            << "P3" << "C1" << QStringList{"P3:000000C1", "P2:000000C2"};
        // C1 leads to P3, but what is written is P3's first card, C3.
        QTest::newRow("given to one as the second card of a list")
            << "P3" << "C3,C1" << QStringList{"P3:000000C3", "P2:000000C2"};
        // C1 and C2 both lead to P2 now, so two saved members become one record.
        QTest::newRow("given to the other member: one person, one record")
            << "P2" << "C2,C1" << QStringList{"P2:000000C2"};
        // P4 has status 0 and does not count as a holder, so C1 yields no member.
        QTest::newRow("given to a person out of service") << "P4" << "C1" << QStringList{"P2:000000C2"};
    }
    void aWriteTakesWhoeverHoldsTheSavedCardNow()
    {
        QFETCH(QString, holder);
        QFETCH(QString, holderCards);
        QFETCH(QStringList, written);
        COMBOCARD_GROUP group = GroupOf(0, 3);
        group.GROUP_ID = "0|3";
        COMBOCARD_PERSON p1 = Member("C1");
        // Named here so that this record goes on pointing to P1 after the card has moved, as a
        // window's older copy would.
        p1.OWNER_CODE = "P1";
        COMBOCARD_PERSON p2 = Member("C2");
        p2.OWNER_CODE = "P2";
        group.SMALLGROUP_PERSONS[0] = {p1, p2};
        group.SMALLGROUP1_VALIDPERSONCOUNT = 2;
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        // P1 gives up C1 first, so that the card has a single holder afterwards.
        Exec("UPDATE ACM_owner SET CARD_NUMBER = 'D1' WHERE OWNER_CODE = 'P1'");
        Exec(QString("UPDATE ACM_owner SET CARD_NUMBER = '%1' WHERE OWNER_CODE = '%2'").arg(holderCards, holder));
        COMBOCARD_GROUP read;
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|3", &read));
        // The group as read was filled after the move, while the local one still names P1. Both
        // must lead to the same list.
        for (const COMBOCARD_GROUP& from : {read, group}) {
            std::vector<COMBOCARD_GROUP> groups{from};
            QVERIFY2(m_pDb->TakeComboMembersNow(&groups), qPrintable(m_pDb->GetLastError()));
            QStringList sent;
            for (const COMBOCARD_PERSON& person : groups[0].SMALLGROUP_PERSONS[0])
                sent << person.OWNER_CODE + ":" + person.CARDID;
            QCOMPARE(sent, written);
        }
    }

    // A small group holds at most what a controller's door group does (64
    // members): more is refused, naming the limit, and nothing is stored or
    // changed.
    void aSmallGroupBeyondTheControllersRoomIsRefused()
    {
        COMBOCARD_GROUP group = GroupOf(1, 3);
        // Fills small group 2 with E0 to E63, exactly the limit. No person holds these cards, so
        // the limit counts the entries listed and not the persons found.
        for (int i = 0; i < kComboSmallGroupMembers; ++i)
            group.SMALLGROUP_PERSONS[1].push_back(Member(QString("E%1").arg(i)));
        QVERIFY2(m_pDb->AddMuchCardOpenDoor(group), qPrintable(m_pDb->GetLastError()));
        COMBOCARD_GROUP over = group;
        over.SMALLGROUP_PERSONS[1].push_back(Member("E64"));
        // A change applied in part would show as 0 in the MIN(ENABLE) below.
        over.ENABLE = false;
        const QString strRefusal = "Small group 2 lists 65 members; a controller's door group holds at most 64 per "
                                   "small group. Nothing was saved.";
        QVERIFY(!m_pDb->ModifyMuchCardOpenDoor(over));
        QCOMPARE(m_pDb->GetLastError(), strRefusal);
        // The static check gives the same text without a database object, so it can be asked
        // before a write is tried.
        QCOMPARE(CDataBase::ComboMembersRefusal(over), strRefusal);
        QCOMPARE(m_fixture.AdminValue("SELECT CONCAT(COUNT(*), ',', MIN(G.ENABLE)) FROM ACM_COMBOCARD_PERSON P JOIN "
                                      "ACM_COMBOCARD_GROUP G ON G.GROUP_ID = P.GROUP_ID"),
                 QString("64,1"));
        // Door 2 has no group yet, so a wrongly accepted add would show up as "2|3" in the list of
        // ids.
        over.DOORNO = 2;
        QVERIFY(!m_pDb->AddMuchCardOpenDoor(over));
        QCOMPARE(m_pDb->GetLastError(), strRefusal);
        QCOMPARE(m_fixture.AdminColumn("SELECT GROUP_ID FROM ACM_COMBOCARD_GROUP"), QStringList{"1|3"});
    }

    void cardNumbersWithQuotesAreStoredAsTyped()
    {
        // After C++ and SQL have each taken their escapes, the stored card is O'Neil\1, the same
        // text that Member gets below.
        Exec("UPDATE ACM_owner SET CARD_NUMBER = 'O''Neil\\\\1' WHERE OWNER_CODE = 'P1'");
        COMBOCARD_GROUP group = GroupOf(0, 3);
        // The second card holds %4 and %3, which would be replaced if the text went through
        // QString::arg together with other values, and a quote that would end an SQL string.
        group.SMALLGROUP_PERSONS[0] = {Member("O'Neil\\1"), Member("x %4 %3'); DELETE FROM ACM_COMBOCARD_GROUP; --")};
        QVERIFY2(m_pDb->AddMuchCardOpenDoor(group), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fixture.AdminColumn("SELECT CARDID FROM ACM_COMBOCARD_PERSON ORDER BY CARDID"),
                 QStringList({"O'Neil\\1", "x %4 %3'); DELETE FROM ACM_COMBOCARD_GROUP; --"}));
        COMBOCARD_GROUP read;
        QVERIFY(m_pDb->GetMuchCardOpenDoor("0|3", &read));
        // The other card is stored too, but no person holds it, so the read leaves it out.
        QCOMPARE(Cards(read.SMALLGROUP_PERSONS[0]), QStringList({"O'Neil\\1"}));
        // The id is compared as one whole text and matches no group. Both calls succeed and change
        // nothing.
        QVERIFY(m_pDb->SetMuchCardOpenDoorEnable("0|3' OR '1'='1", false));
        QVERIFY(m_pDb->DeleteMuchCardOpenDoor("0|3' OR '1'='1"));
        // "11" is two values side by side: one group, and its ENABLE still 1.
        QCOMPARE(m_fixture.AdminValue("SELECT CONCAT(COUNT(*), ENABLE) FROM ACM_COMBOCARD_GROUP"), QString("11"));
    }

    // Rights: P1 on doors 0 and 2 of controller 5 and door 0 of controller 3, P2 on
    // door 0 of controller 5, the removed P4 on every door of 5. Roles: P3 and the
    // removed P4 hold role 9.
    void eligiblePersonsAreActiveOnes_data()
    {
        QTest::addColumn<QString>("doors");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QStringList>("expected");
        // Both doors are needed: P2 has door 0 only and is not offered.
        QTest::newRow("doors 0 and 2") << "5:0,2"
                                       << "" << QStringList({"P1"});
        QTest::newRow("two controllers, both needed") << "5:0;3:0"
                                                      << "" << QStringList({"P1"});
        QTest::newRow("door 0") << "5:0"
                                << "" << QStringList({"P1", "P2"});
        // Only P4 has a right to door 3, and P4 was removed, so nobody is left.
        QTest::newRow("door 3 alone") << "5:3"
                                      << "" << QStringList();
        // Either ground is enough: P1 comes in by the doors, P3 by role 9.
        QTest::newRow("rights or roles") << "5:0,2"
                                         << "4, 9" << QStringList({"P1", "P3"});
        // An empty door list sets no condition, and neither does door 7. With no condition left,
        // every active person is offered.
        QTest::newRow("no door condition") << "5:;3:7"
                                           << "" << QStringList({"P1", "P2", "P3"});
        // Without a door condition the roles do not narrow the choice: P1 and P2 are offered
        // without holding role 9.
        QTest::newRow("no door condition, roles") << "5:"
                                                  << "9" << QStringList({"P1", "P2", "P3"});
        // P3 holds role 9 but is not offered, so the "9" inside this text is not taken as a role.
        QTest::newRow("role text is no statement") << "5:0"
                                                   << "x,9);DELETE FROM ACM_owner;--" << QStringList({"P1", "P2"});
    }
    void eligiblePersonsAreActiveOnes()
    {
        QFETCH(QString, doors);
        QFETCH(QString, roles);
        QFETCH(QStringList, expected);
        // DOOR_CODE is a sum in which door 0 counts 8 and door 2 counts 2: 10 is both of them, 15
        // is every door.
        Exec(
            "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID) VALUES "
            "('P1', 5, 10, '01FF01FF'), ('P1', 3, 8, '01FFFFFF'), ('P2', 5, 8, '01FFFFFF'), "
            "('P4', 5, 15, '01010101')");
        // P2's role 0 is a trap: if an empty role text were read as role 0, P2 would turn up in
        // the row "doors 0 and 2".
        Exec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE) VALUES ('P2', 0), ('P3', 9), ('P4', 9)");

        QMap<int, QString> doorsByDevice;
        for (const QString& strDevice : doors.split(';')) {
            // Each part needs its colon, since parts[1] is read unchecked. "5:" still splits into
            // two parts, the second one empty.
            const QStringList parts = strDevice.split(':');
            doorsByDevice.insert(parts[0].toInt(), parts[1]);
        }
        std::vector<STAFF> staffs;
        QVERIFY2(m_pDb->GetDoorRightStaff(&staffs, &doorsByDevice, roles),
                 qPrintable(m_pDb->GetLastError()));
        QStringList offered;
        for (const STAFF& staff : staffs)
            offered << staff.OWNER_CODE;
        offered.sort();
        QCOMPARE(offered, expected);
        // All four persons, the removed one included, are still stored: the role text did not run
        // as SQL.
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("4"));
    }
};

QTEST_GUILESS_MAIN(TestComboCards)
#include "tst_combo_cards.moc"
