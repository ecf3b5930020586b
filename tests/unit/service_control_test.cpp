/*
 * Checks the label tables that turn raw service values into text: state names through
 * ServiceController::stateName and serviceStateName, start-type labels and codes from a start type
 * combined with a service type, and account labels in their plain and listed forms. Each expected
 * label is passed through utf8ToGbk before comparing, so the functions are expected to return GBK
 * bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/service_controller.h"
#include "host/service_labels.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

TEST(ServiceLabels, NameStatesStartTypesAndAccounts) {
  const char* states[] = {"", "已停止", "启动期间", "停止期间", "正运行", "继续", "暂停期间", "已暂停", ""};
  // Only states 1 to 7 have names. State 0 and state 8, the first value past the end, both give
  // the empty string.
  for (int state = 0; state <= 8; ++state) {
    EXPECT_EQ(ServiceController().stateName(state), utf8ToGbk(states[state])) << state;
  }
  EXPECT_EQ(serviceStateName(-1), "");

  // Label and code depend on both values. Start type 2 gives code 1 with service type 32 and code
  // 2 with service type 16. Service type 272, and start types 0 and 1, give no label and code 255.
  struct StartCase {
    int startType;
    int serviceType;
    const char* label;
    int code;
  } starts[] = {
      {2, 32, "自动", 1}, {2, 16, "自动(延迟启动)", 2}, {2, 272, "", 255}, {3, 16, "手动", 3},
      {3, 32, "手动", 3}, {4, 16, "禁用", 4},           {0, 16, "", 255},  {1, 32, "", 255},
  };
  for (const StartCase& c : starts) {
    EXPECT_EQ(startTypeLabel(c.startType, c.serviceType), utf8ToGbk(c.label)) << c.startType << "/" << c.serviceType;
    EXPECT_EQ(startTypeCode(c.startType, c.serviceType), c.code) << c.startType << "/" << c.serviceType;
  }

  // Known accounts are matched whatever their case. An unknown account gets no label from
  // accountLabel, but listedAccountLabel shows it upper-cased, as in .\TAVRIN.
  struct AccountCase {
    const char* account;
    const char* label;
    const char* listed;
  } accounts[] = {
      {"NT AUTHORITY\\LocalService", "本地服务", "本地服务"},
      {"NT Authority\\networkservice", "网络服务", "网络服务"},
      {"LocalSystem", "本地系统", "本地系统"},
      {".\\tavrin", "", ".\\TAVRIN"},
      {"", "", ""},
  };
  for (const AccountCase& c : accounts) {
    EXPECT_EQ(accountLabel(c.account), utf8ToGbk(c.label)) << c.account;
    EXPECT_EQ(listedAccountLabel(c.account), utf8ToGbk(c.listed)) << c.account;
  }
}

}  // namespace
}  // namespace tavrin
