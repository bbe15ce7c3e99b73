// Each board's own reading and writing of the caller's record: the find
// and write procedures of the board table's rows.
#pragma once

#include "userbase/user_base.h"

namespace ub {

BaseCaller FindWwiv(const UserBaseSetting& s, const CallerKeys& keys);
std::string WriteWwiv(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys, int64_t level, const std::string& levelName);

BaseCaller FindMystic(const UserBaseSetting& s, const CallerKeys& keys);
std::string WriteMystic(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys, int64_t level, const std::string& levelName);

BaseCaller FindEnvy(const UserBaseSetting& s, const CallerKeys& keys);
BaseCaller FindTalisman(const UserBaseSetting& s, const CallerKeys& keys);
// The 'seclevel' rows as Envy's, or an older record's 'sec_level' rows.
std::string WriteTalisman(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys, int64_t level,
                          const std::string& levelName);
// Both keep the level as the "seclevel" attribute of their details table.
std::string WriteSecLevelAttribute(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys, int64_t level,
                                   const std::string& levelName);

BaseCaller FindEnigma(const UserBaseSetting& s, const CallerKeys& keys);
std::string WriteEnigma(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys, int64_t level, const std::string& levelName);

}  // namespace ub
