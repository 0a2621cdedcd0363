// Parameter helpers shared by the command handlers, so the same mistake always gives the
// same result.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/strutil.h"  // ScriptPath

// Splits a parameter text at its first count - 1 commas: the last field takes the rest of the
// text, commas included. Missing fields are empty; there are always count fields.
QStringList SplitParams(const QString& params, int count);
