// Number texts as the language writes and reads them: the general float format and the reading
// of a whole text as a float, both with a chosen decimal separator.
#pragma once

#include <QChar>
#include <QString>

// Separators of number texts. Initialised from the system locale; scripts may change them.
struct FormatSettings {
    QChar decimalSeparator = '.';
    QChar thousandSeparator = ',';
};

// The process-wide settings.
FormatSettings& formatSettings();

// General format with up to 15 significant digits and no thousands separators, e.g. "3.5",
// "1024", "1E20", "1.5E-7": scientific when the decimal exponent is below -4 or at least 15.
// Infinities read "INF" and "-INF", a NaN "NAN".
QString FloatToStrGeneral(long double value);
QString FloatToStrGeneral(long double value, QChar decimalSeparator);

// Reads the whole text as a float: blanks around, an optional sign, digits with at most one
// decimal separator (at least one digit), an optional exponent (E or e, optional sign, digits).
// False when the text is anything else or out of range; value is then left unchanged.
bool TextToFloat(const QString& text, long double& value, QChar decimalSeparator);
// An optional sign and 1 to 18 digits, nothing else: the number they write.
bool ReadPlainInteger(QStringView text, long double& value);

// Lenient integer reading: a 64-bit decimal or "$" hexadecimal number (leading blanks allowed),
// truncated to its low 32 bits; 0 when empty or not entirely a number.
int MyStrToInt(const QString& text);
