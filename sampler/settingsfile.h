#pragma once
// The settings' file: the sections and keys of "settings.ini" and the moves
// between them and the settings in memory.
#include "foundation/ini.h"
#include "foundation/log.h"
#include "sampler/settings.h"

namespace QX {

class Settings::Impl {
public:
    explicit Impl(KRLib::FS::Filename file);

    // Replaces the whole content by the settings and writes it (through a
    // temporary file, so a failed write leaves the old file whole); a write
    // that fails is logged and thrown.
    void save(Settings const& s);
    // Applies the content read last; an entry that does not read is skipped
    // with a warning and leaves its value as it was.
    void load(Settings& s);
    void reload() { ini.reload(); }

    // Binds the table to the file; false (with `failure` set) when the
    // file or its folder cannot be created.
    bool bind();

    KRLib::FS::Filename file;
    KRLib::IniFile ini;
    KRLib::Logger logger{"Settings"};
    // Why the settings could not be written last, empty after a good write.
    std::string failure;
};

} // namespace QX
