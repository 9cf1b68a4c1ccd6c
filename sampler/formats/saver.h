#pragma once
// Saves one item (bank, performance, program, wave matrix or wave) to a file
// the user chose, with every item it refers to that needs saving, so that
// the documents on disk are complete: dependencies first, references
// relative to the document's folder where they can be, waves into the
// sample folder, an existing file replaced only when the save filter agrees
// and only once the new one is complete. One saver per save command, on the
// editor's thread.
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/filename.h"
#include "sampler/bank.h"
#include "sampler/formats/loadfilter.h"

namespace QX {

class SaveFilter : public ProcessCallbacks {
public:
    enum class What { Exists = 0, ModifiedOnDisk = 1 };
    struct Answer {
        bool write = true;
        std::string replacement; // empty: the asked file
    };
    virtual Answer overwrite(const std::string& file, What what) const = 0;

    // Writes every file.
    static const SaveFilter& always();
};

struct SaverSettings {
    bool usePlaces = true;
    // 0 the document's folder, 1 "Samples" below it, 2 "<item name>_Samples".
    int sampleFolder = 1;
    std::deque<std::string> places;
    // Replaces the source of a saved wave; the instance stops its voices
    // on the wave under its lock here. Without one the wave is reset.
    std::function<void(Wave& wave, const KRLib::FS::Filename& file)> replaceSource;
};

class Saver {
public:
    Saver(Bank& bank, const SaveFilter& filter, bool copyContent, SaverSettings settings = {});
    ~Saver();
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    void save(Bank& bank, const KRLib::FS::Filename& file);
    void save(Performance& performance, const KRLib::FS::Filename& file);
    void save(Program& program, const KRLib::FS::Filename& file);
    void save(WaveMatrix& matrix, const KRLib::FS::Filename& file);
    void save(Wave& wave, const KRLib::FS::Filename& file);

    class PathInfo;

private:
    template <class T>
    void saveItem(T& item, const KRLib::FS::Filename& file);
    template <class T>
    void saveDependency(T& item, const std::string& extension);
    bool needsSaving(const Wave& wave) const;
    bool needsSaving(const ZEZuvu::SoundItem& item) const;
    // Whether to write the target; may change it to the filter's replacement.
    bool check(const ZEZuvu::SoundItem& item, std::string& target) const;
    std::string freeName(const std::string& target, bool passExisting) const;
    void markParentsModified(const Wave& wave);
    void markParentsModified(const Program& program);
    void markParentsModified(const WaveMatrix& matrix);
    void markParentsModified(const Performance&);
    void markParentsModified(const Bank&) {}
    void write(Wave& wave, const KRLib::FS::Filename& file);
    // Records in a written program's or matrix's wave mapper the waves'
    // descriptions its document holds.
    void recordWaves(Program& program);
    void recordWaves(WaveMatrix& matrix);
    void resetSaved(Bank& bank) const;
    template <class T>
    void writeDocument(T& item, const KRLib::FS::Filename& file);
    std::string relative(const KRLib::URL& url) const;

    Bank& bank_;
    const SaveFilter& filter_;
    bool copyContent_;
    SaverSettings settings_;
    bool skipped(const void* item) const { return saved_.contains(item) || writing_.contains(item); }

    std::unordered_set<const void*> saved_;
    std::unordered_set<const void*> writing_;
    // The items the save filter kept from being written: their edits are
    // in no file, so a saved bank leaves their modification marks.
    std::unordered_set<const void*> refused_;
    // The files this saver wrote or is writing, and those of the
    // documents it left as they are, each with the item it holds.
    std::unordered_map<std::string, const void*> claimed_;
    // The folder and name of the document being written, innermost first.
    std::string folder_;
    std::string itemName_;
};

} // namespace QX
