#pragma once

#include "KvIO/KvFileSpec.h"

class KvFileInfo;
template <class T> class KvArray;

// The engine's platform layer for Linux. Everything the file names, files and the
// directory walk need of the operating system lives here: the special folders,
// link resolution, file dates and sizes, opening files and walking folders. The
// "Mac" in the names is historical: callers across the engine use these names.

// The path of a special folder, without a trailing '/' unless stated; an empty text
// when the folder has no place on this system. Values above 18 are error 3 (ArgErr).
//
//  value  folder                       Linux path
//  0, 7   none                         empty
//  1      profiles                     2 when that folder exists and is writable,
//                                      else 3
//  2      system profiles              /usr/local/share/color/icc (writable by root;
//                                      installed profiles are also read from
//                                      /usr/share/color/icc, see
//                                      KvPlatformProfileReadFolders)
//  3      user profiles                $XDG_DATA_HOME/icc
//  4, 10, 18  preferences              $XDG_CONFIG_HOME
//  5      documents                    $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR of
//                                      $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents
//  6      temporary items              $TMPDIR, else /tmp
//  8, 9   application support          $XDG_DATA_HOME
//  11     trash                        $XDG_DATA_HOME/Trash/files
//  12, 13 application resources        <executable folder>/../Resources
//  14     folder holding the bundle    <executable folder>/../../ (with trailing '/')
//  15     executable folder            from /proc/self/exe (with trailing '/')
//  16     applications                 /opt
//  17     the engine's preferences     $XDG_CONFIG_HOME/Kelvara
//
// $XDG_DATA_HOME defaults to ~/.local/share and $XDG_CONFIG_HOME to ~/.config; a
// relative value of an XDG variable is ignored, as the XDG base directory rules say.
// ~ is $HOME, or the home folder of the user's password entry when HOME is unset.
// The user's profile, preference, application-support and documents folders are
// created (mode 0700) when missing. A query never creates a system folder: folder 2
// is named whether or not it exists.
KvString KvMacGetPath(KvFolderType folder);

// The system folders that hold installed profiles, in search order:
// /usr/local/share/color/icc and /usr/share/color/icc.
KvString KvPlatformProfileReadFolder(int index);
int KvPlatformProfileReadFolderCount();

// --- installed profiles ---
// The folders the installed-profile list scans, in search order, each once and only
// when it exists: $XDG_DATA_HOME/icc, ~/.color/icc, <dir>/color/icc for every absolute
// entry of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) and
// /var/lib/colord/icc. Trash folders are left out. Paths are resolved (realpath).
void KvPlatformInstalledProfileFolders(KvArray<KvString>& folders);
// With hidden true the list above is empty, and so are the read folders below, whatever
// the machine has installed: for runs whose result must not depend on the machine (the
// fuzz targets). False restores them.
void KvPlatformHideInstalledProfiles(bool hidden);
// True for a folder in a trash: a path holding "/.Trash" (also the per-volume
// /.Trash-<uid> folders) or one at or below $XDG_DATA_HOME/Trash.
bool KvPlatformIsTrashFolder(const KvString& path);
// --- end of installed profiles ---

// The path with symbolic links, "." and ".." resolved (realpath); the path unchanged
// when it cannot be resolved (for example when it does not exist).
KvString KvMacResolveFullName(const KvString& path);

// Fills creation date, modification date (UTC, zone fields 0) and size from the file
// system. Returns 0 on success, else the system error number; on an error the info is
// left unchanged. File systems that keep no creation date report the modification
// date for it.
int KvMacUpdateFileInfo(KvFileInfo& info);

// The directory walk's callback: the receiver's answer (the walk ignores it).
typedef int (*KvIterDirCallBack)(const KvFileInfo& info, void* receiver);

// Walks the folder (depth 1: its own entries; each further level one more), passing
// every folder and regular file as a KvFileInfo of its resolved path. With inTree, a
// folder whose resolved path lies outside the walked folder's own resolved tree (reached
// through a link) is neither passed nor entered; links to files are still followed.
// Returns 0.
int KvMacIterDir(const KvFileSpec& folder, int depth, KvIterDirCallBack callback, void* receiver,
                 bool inTree = false);
