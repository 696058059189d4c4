// The session commands: "New session", "Open session...", "Save session", "Save session as..."
// and the recent sessions of the File menu. A session file keeps the whole analysis (see
// io/session_file.h); opening one replaces the session's state as a whole, or, when the file
// cannot be read, changes nothing.
#pragma once

#include <string>
#include <vector>

#include "io/session_file.h"

namespace tarvex {

class Session;

// What the session commands keep for a session: the file it was last saved to or opened from,
// the text it had then (to tell unsaved changes), and the state of a new session.
struct SessionFileState;

// The most recent sessions the File menu lists.
inline constexpr std::size_t kMaxRecentSessions = 8;

// The session's state as a file keeps it, and the state put back from one. Restoring leaves
// the log, the program's settings (recent sessions, the stopping tables loaded) and the edit
// history's past (cleared) out of it.
SessionImage captureSession(Session& s);
void restoreSession(Session& s, const SessionImage& image);

// Whether the session differs from what was last saved or opened (or from a new session).
bool sessionChanged(Session& s);
// Marks the session as it is now as saved (the desktop program calls it once its settings are
// applied at start-up).
void markSessionUnchanged(Session& s);
// Before the session is left (quitting, opening another, starting a new one): with unsaved
// changes, asks whether to save them; Yes saves (a save cancelled or failed keeps the session),
// No goes on, Cancel keeps the session. True when the caller may go on.
bool settleUnsavedChanges(Session& s);

// Writes the session to path (atomically) and makes it the session's file; throws FileError.
void saveSessionTo(Session& s, const std::string& path);
// Opens the session file at path; throws SessionFileError (nothing changed) when it cannot be
// read. Does not ask about unsaved changes.
void openSessionFrom(Session& s, const std::string& path);
// The session's file ("" before it was saved or opened).
std::string sessionFileName(Session& s);

// The recent sessions, newest first (the desktop program keeps them with its settings).
std::vector<std::string> recentSessions(const Session& s);
void setRecentSessions(Session& s, const std::vector<std::string>& paths);

// Registers NewSession, OpenSession, SaveSession, SaveSessionAs and OpenRecent1..8.
void registerSessionActions(Session& s);

}  // namespace tarvex
