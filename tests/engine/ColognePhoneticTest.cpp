#include "engine/KTV.Utils.StrPhonetic.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TPhoneticCase {
  const char16_t* Text;
  const char* Code;
};

const TPhoneticCase CCases[] = {TPhoneticCase{u"Kombi", "461"}, TPhoneticCase{u"Anhänger", "0647"},
                      TPhoneticCase{u"Bus Cabrio", "1817"}, TPhoneticCase{u"Bus", "18"},
                      TPhoneticCase{u"Cabrio", "417"}, TPhoneticCase{u"Äpfel", "135"},
                      TPhoneticCase{u"äpfel", "0135"}, TPhoneticCase{u"Transporter", "27681727"},
                      TPhoneticCase{u"123", ""}, TPhoneticCase{u"", ""},
                      // Combi and Kombi sound alike; Kabine does not.
                      TPhoneticCase{u"Combi", "461"}, TPhoneticCase{u"Kabine", "416"},
                      // c at the start: 4 before l, 8 before e.
                      TPhoneticCase{u"Clio", "45"}, TPhoneticCase{u"Cena", "86"},
                      // c after s codes 8; x after c/k/q codes 8, else 48.
                      TPhoneticCase{u"Schule", "85"}, TPhoneticCase{u"Axel", "0485"},
                      TPhoneticCase{u"Hexe", "048"}, TPhoneticCase{u"Dachs", "248"},
                      // d/t before c, s, z, ß code 8, else 2; p before h codes 3.
                      TPhoneticCase{u"Stadt", "82"}, TPhoneticCase{u"Philipp", "351"},
                      TPhoneticCase{u"Tsatsiki", "84"},
                      // Digits and punctuation do not separate neighbours.
                      TPhoneticCase{u"Bu-s1C.abrio", "1817"}, TPhoneticCase{u"Müller", "657"},
                      TPhoneticCase{u"Straße", "8278"}, TPhoneticCase{u"hhh", ""}};

TEST(ColognePhonetic, CodeTable) {
  for (const TPhoneticCase& C : CCases) {
    const QString Text = QString::fromUtf16(C.Text);
    EXPECT_EQ(::ColognePhonetic(Text), QString::fromLatin1(C.Code)) << Text.toStdString();
  }
}

}  // namespace
