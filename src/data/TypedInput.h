#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// What the program takes as a typed number, time of day or date: one reader for every field of
// every window. A field or a dialog chooses its message and the order of its checks, never its
// own way of reading text.
//
// Numbers
//   - an optional sign, digits, and at most one decimal separator, the locale's own ("2,53" in
//     Italian, "2.53" in English); "5," and ",5" are 5 and 0,5; blanks around are ignored;
//   - never a thousands separator ("1.000" with a decimal comma is refused, not read as 1 or
//     1000), an exponent ("1e3"), "nan" or "inf", blanks inside, or any other character;
//   - a magnitude below the limit of the kind of value (below), so that a typing error such as
//     ten extra zeros is refused instead of stored: a stored value of 10^20 or 10^308 would make
//     every sum that includes it meaningless or overflow;
//   - money may carry a euro sign before or after the number ("12,50 €", "€ 12,50").
//
// The kinds of value and their limits (the magnitude must be below the limit):
//   Quantity  10^6  pieces, metres or litres in one movement, booking, installed row or reorder
//                   level: more than a plant's store holds of one part.
//   Money     10^7  one price, rate, cost or expense in euro: ten million is beyond any single
//                   figure of a plant's maintenance. A quantity times a price stays below 10^13,
//                   which a double holds to the cent, and the sums of a store's whole history stay
//                   many orders of magnitude away from overflowing.
//   Hours     10^4  hours of one operator on one work order: more than a year of work.
//   Budget    10^9  a budget: a figure only added to and subtracted from totals, never multiplied.
//   Measure   10^12 a measured value (a characteristic variable of a part, a criticality level).
//   Integer   whole numbers within the 32-bit range of the integer columns.
//
// Times of day: hours and minutes with ':' or '.' between them ("9:30", "09:30", "9.30"), hours
// 0-23, minutes 0-59 written with two digits ("9:5" and "25:70" are refused).
//
// Dates: day, month and a four-digit year with '/' between them (or '.' or '-'): "1/11/2026",
// "01/11/2026"; an impossible day ("31/02/2026") is refused.
namespace TypedInput {

enum class Kind { Quantity, Money, Hours, Budget, Measure, Integer };

// The magnitude a typed number of `kind` must stay below.
double limit(Kind kind);

// Reads a typed number; false (and *value untouched) for anything the rules above refuse, an
// empty text included.
// `tooLarge`, when given, tells a well-formed number refused only for its magnitude.
bool readNumber(const QString &text, Kind kind, double *value, bool *tooLarge = nullptr);
// Reads a typed whole number within [minimum, maximum].
bool readInteger(const QString &text, int *value, int minimum = -2147483647 - 1, int maximum = 2147483647);
bool readTime(const QString &text, QTime *value);
bool readDate(const QString &text, QDate *value);

// "'%1' è troppo grande: ..." for a number refused for its magnitude, naming the limit in words;
// %1 stands for the typed text.
QString tooLargeMessage(Kind kind);

// A number as it can be typed back: the locale's decimal separator, no thousands separator,
// up to 15 significant digits.
QString numberText(double value);

} // namespace TypedInput
