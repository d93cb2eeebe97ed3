#pragma once
// What a comma typed in a number is in the station's language: the language's group of
// thousands (English: "1,000" is a thousand) or its decimal mark (Spanish, Arabic). The
// language's catalogue says it, as it says the layout's direction: its entry in the
// context "TypedNumbers" for COMMA_GROUPS_THOUSANDS is COMMA_IS_THE_DECIMAL_MARK where the
// comma is the decimal mark; English, the source language, keeps the source. So a number
// field reads a comma by the language the station shows, whatever layer it lies in.

#include "common/text/decimal_text.h"

decimal_text::Comma pilotsComma();
