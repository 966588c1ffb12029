#include "platform/MsgBox.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

TEST(MsgBox, ScriptedBoxGetsDefaultTitleAndScriptedAnswer) {
    qbltest::ExpectMsgBox(QStringLiteral("Remove server?"), vbNo, QStringLiteral("Quorbel"), vbYesNo | vbQuestion);
    EXPECT_EQ(vbNo, MsgBox(QStringLiteral("Remove server?"), vbYesNo | vbQuestion));
    qbltest::ExpectMsgBox(QStringLiteral("a\nb"), vbOK, QStringLiteral("Parse"));
    EXPECT_EQ(vbOK, MsgBox(QStringLiteral("a\r\nb"), vbOKOnly, QStringLiteral("Parse")));
    EXPECT_EQ(2, qbltest::ShownMsgBoxes().size());
}
