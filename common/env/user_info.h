// User information of the model INI: the sixteen wdmSpecial settings, each
// loaded from the user-information file when its build feature is on.
//
// The model INI's [printer name] "UserInfomationFile" names the file (a
// drive path or one of the root macros); its [Common] "SectionName" says
// whose section holds the values: "User" the account, "Driver" the driver,
// "Printer" the printer. Both files are outside input: a reference that
// climbs out of its folder (".." or a second ":") is refused.
//
// Thread safety: a context belongs to one thread.
#ifndef COMMON_ENV_USER_INFO_H_
#define COMMON_ENV_USER_INFO_H_

struct StgContext;

// For i = 0..15: feature bit i off gives wdmSpecial(i+1) 0; on, it takes
// "Function(i+1)" of the chosen section (0 when missing). A failure to find
// the file or its section gives the current setting and all later ones 0.
void EnvLoadUserInformation(StgContext* ctx);

#endif  // COMMON_ENV_USER_INFO_H_
