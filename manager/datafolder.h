// The data folder of the macro library: the DataDir setting, or a folder of its own in the
// user's documents folder, created with the shipped samples on the first start.
#pragma once

#include <QString>

inline constexpr char kDataFolderName[] = "Taskloom 12";
inline constexpr char kCommandDefinitionFile[] = "comdef.ini";

struct DataFolderChoice {
    QString folder;
    // Whether DataDir must now be written with the folder (it was empty).
    bool writeSetting = false;
    // The folder was created and filled from the samples.
    bool created = false;
};

// Chooses the data folder. An empty setting gives documentsFolder + "/Taskloom 12"; when that
// folder is missing it is created and the samples folder's whole content is copied into it.
// In every case a missing command definition file is copied from the samples folder. Copies
// never replace a file: a name already taken gets a numbered name instead.
DataFolderChoice ChooseDataFolder(const QString& dataDirSetting, const QString& documentsFolder,
                                  const QString& samplesFolder);

// The user's documents folder (XDG, else ~/Documents) and the samples shipped beside the
// program.
QString DocumentsFolder();
QString ShippedSamplesFolder();

// The start-up step: reads DataDir, chooses the folder, writes DataDir when it was empty.
QString StartDataFolder();

// Copies a folder's content into another, recursively, renaming on collisions; symbolic links
// are not followed. False when any copy fails.
bool CopyFolderContent(const QString& from, const QString& to);
