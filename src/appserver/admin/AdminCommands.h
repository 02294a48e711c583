#pragma once
#include "CommandLine.h"

// The commands of vemora-appserver, each answering its exit status (0, or
// 1 for a failure of the store); wrong input throws UsageError or
// InputError.
namespace appserver::admin {

extern const OptionSet kInitOptions;
int initStore(const Options& o);

extern const OptionSet kAddUserOptions;
int addUser(const Options& o);

extern const OptionSet kServeOptions;
int serve(const Options& o);
extern const OptionSet kCheckPasswordsOptions;
int checkPasswords(const Options& o);   // serve's helper processes

// company add|set|list|remove
extern const OptionSet kCompanyAddOptions, kCompanySetOptions, kListOptions, kCompanyRemoveOptions;
int addCompany(const Options& o);
int setCompany(const Options& o);
int listCompanies(const Options& o);
int removeCompany(const Options& o);

// type add|set|list|remove, prototype add|set|list|remove
extern const OptionSet kTypeOptions, kCompanyListOptions, kEntryRemoveOptions, kPrototypeOptions;
int addType(const Options& o);
int setType(const Options& o);
int listTypes(const Options& o);
int removeType(const Options& o);
int addPrototype(const Options& o);
int setPrototype(const Options& o);
int listPrototypes(const Options& o);
int removePrototype(const Options& o);

// program add|list|remove|grant|revoke
extern const OptionSet kProgramAddOptions, kProgramNameOptions, kProgramGrantOptions;
int addProgram(const Options& o);
int listPrograms(const Options& o);
int removeProgram(const Options& o);
int grantProgram(const Options& o);
int revokeProgram(const Options& o);

// user list|set|disable|enable|grant|revoke
extern const OptionSet kUserSetOptions, kUserOptions, kUserGrantOptions;
int listUsers(const Options& o);
int setUser(const Options& o);
int disableUser(const Options& o);
int enableUser(const Options& o);
int grantUser(const Options& o);
int revokeUser(const Options& o);

extern const OptionSet kStatusOptions;
int status(const Options& o);

// copy, backup, restore
extern const OptionSet kCopyOptions, kBackupOptions, kRestoreOptions;
int copyStores(const Options& o);
int backupStore(const Options& o);
int restoreStore(const Options& o);

}   // namespace appserver::admin
