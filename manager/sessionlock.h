// Whether the user's graphical session is locked, as logind reports it (LockedHint).
#pragma once

// False when logind is not there or does not know the session.
bool SessionLockedHint();
