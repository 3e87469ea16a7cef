// Stored records and logs: finds and log queries keep a handle of the library
// that names the controller's own cursor on the login's connection.

#include "ControllerLib.h"

#include "HandleRegistry.h"
#include "LibraryState.h"
#include "RecordLayout.h"

#include <QJsonArray>

#include <cstring>

namespace controllerlib {

namespace {

// What a find handle stands for. The cursor number in remote came from the controller on this
// login's connection, so the two are kept together, and type is kept because later pages must be
// decoded with the layout of the type the find began with.
struct FindState
{
    LoginHandle login;
    int remote;
    int type;
};

struct LogState
{
    LoginHandle login;
    int remote;
};

// Built on first use, which C++ makes thread-safe for a local static. The states are const, so a
// caller holding one can read it without a lock.
HandleRegistry<FindHandle, const FindState>& Finds()
{
    static HandleRegistry<FindHandle, const FindState> finds;
    return finds;
}

HandleRegistry<LogQueryHandle, const LogState>& Logs()
{
    static HandleRegistry<LogQueryHandle, const LogState> logs;
    return logs;
}

}  // namespace

// Drops the library's side of the queries and sends nothing to the controller. A handle of 0
// matches every entry; otherwise only the queries of that login go. A call that already fetched
// its state keeps it through its shared_ptr.
void ForgetQueries(LoginHandle handle)
{
    Finds().TakeIf([handle](const FindState& f) { return handle == 0 || f.login == handle; });
    Logs().TakeIf([handle](const LogState& l) { return handle == 0 || l.login == handle; });
}

bool FindRecordsStart(LoginHandle handle, const FindStartIn* in, FindStartOut* out, int wait)
{
    if (!in || !out) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    // Refusing a type without a layout here is what lets FindRecordsNext use the layout without
    // checking it for null.
    if (!RecordTypeLayout(in->type)) {
        SetError(ERR_UNSUPPORTED);
        return false;
    }
    QJsonObject request = Op("findStart");
    request.insert(QStringLiteral("type"), in->type);
    QJsonObject reply;
    if (!Request(handle, request, wait, &reply))
        return false;
    // The caller gets the library's handle, while the controller's own number stays in the state.
    // Nothing is registered when the request fails.
    out->findHandle = Finds().Add(
        std::make_shared<FindState>(FindState{handle, reply.value(QStringLiteral("find")).toInt(), in->type}));
    return true;
}

// Returns the number of records written, 0 for an empty page and -1 on failure. The records buffer
// must hold capacity records of the size that the find's type prescribes.
int FindRecordsNext(const FindNextIn* in, FindNextOut* out, int wait)
{
    if (!in || !out || !out->records || out->capacity <= 0) {
        SetError(ERR_BAD_ARGUMENT);
        return -1;
    }
    // The shared_ptr keeps the state alive during the request even if another thread closes the
    // find meanwhile.
    const std::shared_ptr<const FindState> state = Finds().Find(in->findHandle);
    if (!state) {
        SetError(ERR_NOT_LOGGED_IN);
        return -1;
    }
    const RecordLayout* layout = RecordTypeLayout(state->type);
    QJsonObject request = Op("findNext");
    request.insert(QStringLiteral("find"), state->remote);
    // A count of zero or less asks for a full buffer. With capacity 20, a count of 50 or 0 asks
    // for 20 and a count of 5 asks for 5.
    request.insert(QStringLiteral("count"), std::min(in->count > 0 ? in->count : out->capacity, out->capacity));
    QJsonObject reply;
    if (!Request(state->login, request, wait, &reply))
        return -1;
    const QJsonArray records = reply.value(QStringLiteral("records")).toArray();
    // The reply may hold more records than were asked for, so the caller's capacity limits the
    // writes too.
    const int n = std::min(int(records.size()), out->capacity);
    auto* base = static_cast<unsigned char*>(out->records);
    for (int i = 0; i < n; ++i) {
        // Records lie back to back: with a size of 100, record 3 starts at byte 300. A record that
        // cannot be converted fails the whole page; earlier ones are already written, but returned
        // is not updated.
        if (!JsonToRecord(*layout, records.at(i).toObject(), base + qsizetype(i) * layout->size)) {
            SetError(ERR_PROTOCOL);
            return -1;
        }
    }
    out->returned = n;
    return n;
}

bool FindRecordsClose(FindHandle find)
{
    // Take removes the handle before the controller is asked, so it is gone even if the request
    // fails, and a second close ends with ERR_BAD_ARGUMENT.
    const std::shared_ptr<const FindState> state = Finds().Take(find);
    if (!state) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject request = Op("findClose");
    request.insert(QStringLiteral("find"), state->remote);
    return Request(state->login, request, 0, nullptr);
}

bool GetRecordCount(LoginHandle handle, const RecordCountIn* in, CountOut* out, int wait)
{
    if (!in || !out) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject request = Op("recordCount");
    // The type goes out without a layout check, since no record is decoded here.
    request.insert(QStringLiteral("type"), in->type);
    QJsonObject reply;
    if (!Request(handle, request, wait, &reply))
        return false;
    out->count = reply.value(QStringLiteral("count")).toInt();
    return true;
}

// Needs only the find handle, because the state supplies the login whose connection owns the
// cursor.
bool GetFindCount(const FindCountIn* in, CountOut* out, int wait)
{
    if (!in || !out) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    const std::shared_ptr<const FindState> state = Finds().Find(in->findHandle);
    if (!state) {
        SetError(ERR_NOT_LOGGED_IN);
        return false;
    }
    QJsonObject request = Op("findCount");
    request.insert(QStringLiteral("find"), state->remote);
    QJsonObject reply;
    if (!Request(state->login, request, wait, &reply))
        return false;
    out->count = reply.value(QStringLiteral("count")).toInt();
    return true;
}

// Returns the library's handle for the query, or 0 when the request failed and nothing was
// registered.
LogQueryHandle StartLogQuery(LoginHandle handle, const LogStartIn* in, LogStartOut* out, int wait)
{
    QJsonObject reply;
    if (!Request(handle, Op("logStart"), wait, &reply))
        return 0;
    return Logs().Add(std::make_shared<LogState>(LogState{handle, reply.value(QStringLiteral("query")).toInt()}));
}

// Pages like FindRecordsNext, but the number of entries comes back only in returned. Each entry is
// input as well as output: the caller sets detailCapacity before the call.
bool QueryNextLog(LogQueryHandle query, const LogNextIn* in, LogNextOut* out, int wait)
{
    if (!in || !out || !out->entries || out->capacity <= 0) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    const std::shared_ptr<const LogState> state = Logs().Find(query);
    if (!state) {
        SetError(ERR_NOT_LOGGED_IN);
        return false;
    }
    QJsonObject request = Op("logNext");
    request.insert(QStringLiteral("query"), state->remote);
    request.insert(QStringLiteral("count"), std::min(in->count > 0 ? in->count : out->capacity, out->capacity));
    QJsonObject reply;
    if (!Request(state->login, request, wait, &reply))
        return false;
    const QJsonArray entries = reply.value(QStringLiteral("entries")).toArray();
    const int n = std::min(int(entries.size()), out->capacity);
    auto* log = static_cast<LogEntry*>(out->entries);
    for (int i = 0; i < n; ++i) {
        const QJsonObject e = entries.at(i).toObject();
        TimeFromJson(e.value(QStringLiteral("time")), &log[i].time);
        CopyText(log[i].operatorName, sizeof(log[i].operatorName), e.value(QStringLiteral("operatorName")).toString());
        // The caller's capacity is held between 1 and the size of the detail array, so 0 becomes 1
        // and a too large value becomes the array's size.
        const int room = std::clamp(log[i].detailCapacity, 1, int(sizeof(log[i].detail)));
        CopyText(log[i].detail, size_t(room), e.value(QStringLiteral("detail")).toString());
    }
    out->returned = n;
    return true;
}

bool StopLogQuery(LogQueryHandle query)
{
    // As with finds, the handle is invalid from here on, whatever the controller answers.
    const std::shared_ptr<const LogState> state = Logs().Take(query);
    if (!state) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject request = Op("logStop");
    request.insert(QStringLiteral("query"), state->remote);
    return Request(state->login, request, 0, nullptr);
}

}  // namespace controllerlib
