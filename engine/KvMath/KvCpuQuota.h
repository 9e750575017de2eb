#pragma once

#include <string>

// The CPU quota of the process's control group, in whole cores: a container started
// with two CPUs may run on every core of the machine (its affinity mask says 8), but
// only gets two cores' worth of time, so more threads than that only wait for each
// other. The quota is time per period; its cores are ceil(quota / period).
//
// The readers below take the text of the files, so that they can be tried on any text;
// each answers 0 when the text sets no limit ("max", -1) or is not the file's form.

// cgroup v2: the text of "cpu.max", "<quota> <period>" or "max <period>" (microseconds).
int KvCpuQuotaOfCpuMax(const std::string& cpuMax);

// cgroup v1: the texts of "cpu.cfs_quota_us" (-1 without limit) and "cpu.cfs_period_us".
int KvCpuQuotaOfCfs(const std::string& quotaUs, const std::string& periodUs);

// The process's group in the hierarchy of a controller, from the text of
// /proc/self/cgroup (lines "<id>:<controllers>:<path>"): with controller null the v2
// group (the line "0::<path>"), else the v1 group whose controller list (separated by
// commas) names controller. Empty when the text has no such line.
std::string KvCgroupPathOf(const std::string& procSelfCgroup, const char* controller);

// Whether a group path holds a parent step: a component that is ".." ("/a/../b", "/..").
// Such a path goes nowhere and is read as the root group; ".." inside a name ("/a..b",
// "/..batch", "/x../y") is part of the name.
bool KvCgroupPathHasParentStep(const std::string& path);

// The quota of this process in cores (the smallest of its group and the groups above
// it, v2 and v1), 0 without one. Read from the files on the first call and kept.
int KvCpuQuotaCores();
