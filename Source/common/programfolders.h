// Where the running program is, and where it finds its resources, its helper programs and the
// site's settings: the same answer for every program of the suite, installed or run from the
// build tree.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// The folder of the running program file with a trailing "/" ("./" when the system does not say).
std::string ProgramFolder();

// The folder of the resources (tips archive, national point tables, title-page template, the
// deployment settings) with a trailing "/". Installed, they are in share/kovandor beside the
// programs' bin/ folder (two levels up from the helpers' libexec/kovandor); the build tree keeps
// them beside the programs. Nothing else is searched, so a moved installation finds its own files
// and never a build folder's.
std::string ResourceFolder();
// The same choice for the program folder programFolder (with or without a trailing "/").
std::string ResourceFolderOf(const std::string& programFolder);

// The folder of the programs that only the suite starts (the calculator, the read-out program,
// the installer of the default settings files), with a trailing "/": installed, libexec/kovandor
// beside the commands' bin/ folder; the build tree keeps them beside the main program.
std::string HelperFolderOf(const std::string& programFolder);

// The site's settings file: <sysconfdir>/kovandor/kovandor-deploy.ini, where sysconfdir is
// $KOVANDOR_SYSCONFDIR when it is set and not empty, else the folder the build was configured
// with (/etc for the Debian package).
std::filesystem::path SiteSettingsFile();
// A deployment setting (the installer's password, the support addresses): the site's file when it
// sets the key, else kovandor-deploy.ini in the resource folder (a moved tree's own), else def.
std::string DeploySetting(std::string_view section, std::string_view key, std::string_view def);

}  // namespace kv
