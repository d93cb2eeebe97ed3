#include "common/text/pilots_comma.h"

#include <QCoreApplication>

decimal_text::Comma pilotsComma() {
  //: How this language reads a comma typed in a number: COMMA_IS_THE_DECIMAL_MARK where
  //: "1,5" is one and a half and "1,000" is one; the source text where a comma before
  //: three digits groups thousands.
  const QString said =
      QCoreApplication::translate("TypedNumbers", QT_TRANSLATE_NOOP("TypedNumbers", "COMMA_GROUPS_THOUSANDS"));
  return said == QLatin1String("COMMA_IS_THE_DECIMAL_MARK") ? decimal_text::Comma::decimalMark
                                                            : decimal_text::Comma::groupsThousands;
}
