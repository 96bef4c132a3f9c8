// A stand-in X session manager (XSMP, through libSM) for the end-to-end
// tests: it prints the SESSION_MANAGER address to give a client, registers
// each client that connects (under the id it brings back, if any), asks it
// to save itself at once, and prints what the client says to restart it
// with. One line each on stdout:
//
//   listening ADDRESS
//   registered ID
//   restart ARG<TAB>ARG...
//   saved
//   closed
//
// Runs until killed.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The accepted connections that main() polls. main() adds them; closeConnection() takes out those
// that close properly, main() those that break off.
std::vector<IceConn> connections;

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    // Into a pipe stdout is buffered in blocks, so without the flush a reader would wait for a
    // line already printed.
    std::fflush(stdout);
}

// Any local client may connect: the test's own, without an ICE cookie.
Bool acceptAnyHost(char *)
{
    return True;
}

// A client that goes away is forgotten, not the end of the stand-in.
void ignoreIoError(IceConn)
{
}

// Both kinds of id, the one the client brings back and the generated one, are malloc'd and belong
// to this callback, hence the one free after the last use. A returning client is asked to save
// itself just like a new one, so its restart command is printed too.
Status registerClient(SmsConn connection, SmPointer, char *previousId)
{
    char *id = previousId ? previousId : SmsGenerateClientID(connection);
    if (!id)
        return 0;
    SmsRegisterClientReply(connection, id);
    say(std::string("registered ") + id);
    std::free(id);
    // A new client saves itself at once, as session managers ask.
    SmsSaveYourself(connection, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

// libSM hands over the array and each property in it: every property is freed, printed or not, and
// then the array.
void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i) {
        SmProp *property = properties[i];
        if (std::strcmp(property->name, SmRestartCommand) == 0) {
            std::string line = "restart ";
            for (int j = 0; j < property->num_vals; ++j) {
                if (j > 0)
                    line += '\t';
                // The values carry a length and need no closing NUL, so they are appended by
                // length. Two values, a and b, give "restart a", a tab and "b".
                line.append(static_cast<const char *>(property->vals[j].value), property->vals[j].length);
            }
            say(line);
        }
        SmFreeProperty(property);
    }
    std::free(properties);
}

void saveYourselfDone(SmsConn connection, SmPointer, Bool)
{
    say("saved");
    // Tells the client that the save is over and it may carry on as usual.
    SmsSaveComplete(connection);
}

void closeConnection(SmsConn connection, SmPointer, int count, char **reasons)
{
    // Fetched before SmsCleanUp(), which frees the session connection it is read from.
    IceConn ice = SmsGetIceConnection(connection);
    SmFreeReasons(count, reasons);
    SmsCleanUp(connection);
    // With negotiation off the close happens at once, without asking the other side whether it
    // still needs the connection.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    // Must leave the list, or the next round of main() would ask a freed connection for its
    // descriptor.
    std::erase(connections, ice);
    say("closed");
}

// Nothing is stored, so nothing is deleted; the names and their array still have to be freed here.
void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// Properties are printed and dropped in setProperties(), so a client asking for them gets an empty
// list.
void getProperties(SmsConn connection, SmPointer)
{
    SmsReturnProperties(connection, 0, nullptr);
}

// Granted at once; no queue keeps clients from interacting at the same time.
void interactRequest(SmsConn connection, SmPointer, int)
{
    SmsInteract(connection);
}

void interactDone(SmsConn, SmPointer, Bool)
{
}

// Whatever kind of save is asked for, the answer is a local one without shutdown, sent to the
// asking client alone.
void saveYourselfRequest(SmsConn connection, SmPointer, int, Bool, int, Bool, Bool)
{
    SmsSaveYourself(connection, SmSaveLocal, False, SmInteractStyleNone, False);
}

// Granted at once, without waiting for other clients to finish their first phase.
void saveYourselfPhase2Request(SmsConn connection, SmPointer)
{
    SmsSaveYourselfPhase2(connection);
}

Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
    // The mask above tells libSM which of these fields are filled, so a callback added here needs
    // its bit there.
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

}

int main()
{
    char error[256] = {};
    // ICE's default handler ends the process when a connection breaks, so it is replaced before
    // any client can connect.
    IceSetIOErrorHandler(ignoreIoError);
    if (!SmsInitialize("quillbell-test-sm", "1.0", newClient, nullptr, acceptAnyHost, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    int listenerCount = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&listenerCount, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    // Authentication happens twice, for the ICE connection and for XSMP on top of it.
    // SmsInitialize() was given the check for XSMP; this sets the one for ICE.
    for (int i = 0; i < listenerCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], acceptAnyHost);
    char *address = IceComposeNetworkIdList(listenerCount, listeners);
    // The listeners are already open, so a client may connect as soon as it reads this line, even
    // before the loop starts.
    say(std::string("listening ") + address);
    std::free(address);

    for (;;) {
        // Built anew each round, as clients come and go; the listeners take the first
        // listenerCount places.
        std::vector<pollfd> watched;
        for (int i = 0; i < listenerCount; ++i)
            watched.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn connection : connections)
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        // The wait has no timeout; when a signal interrupts it, the round starts over.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        for (int i = 0; i < listenerCount; ++i) {
            if (!(watched[i].revents & POLLIN))
                continue;
            IceAcceptStatus accepted;
            IceConn connection = IceAcceptConnection(listeners[i], &accepted);
            if (!connection)
                continue;
            IceConnectStatus status;
            // A fresh connection is pending until the ICE handshake has been processed. An I/O
            // error leaves status at pending, so the half-made connection is closed below instead
            // of being kept.
            while ((status = IceConnectionStatus(connection)) == IceConnectPending) {
                if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (status == IceConnectAccepted)
                connections.push_back(connection);
            else
                IceCloseConnection(connection);
        }
        const std::vector<IceConn> current = connections;
        for (size_t i = 0; i < current.size(); ++i) {
            if (!(watched[listenerCount + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // An I/O error means the client went without a proper close, so closeConnection() did
            // not run and its work is done here. After a proper close the result is a different
            // one, and nothing is closed twice.
            if (IceProcessMessages(current[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(current[i], False);
                IceCloseConnection(current[i]);
                std::erase(connections, current[i]);
                say("closed");
            }
        }
    }
}
