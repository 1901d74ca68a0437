/*
 * Registers the library screens' scenes and segues through their own registerScenes calls, one
 * screen after another. In the same startup call it installs the cache housekeeping task, so a
 * single call sets up everything the library needs.
 */
#include "Classes/Library/LibraryScenes.h"

#include "Classes/Library/AboutViewController.h"
#include "Classes/Library/BackupAndRestoreViewController.h"
#include "Classes/Library/ComicStorageViewController.h"
#include "Classes/Library/LaunchCacheHousekeeping.h"
#include "Classes/Library/More.h"
#include "Classes/Library/MyComicHistoryViewController.h"
#include "Classes/Library/SettingsTabViewController.h"

void LibraryScenes::registerScenes() {
    MyComicHistoryViewController::registerScenes();
    SettingsTabViewController::registerScenes();
    More::registerScenes();
    AboutViewController::registerScenes();
    ComicStorageViewController::registerScenes();
    BackupAndRestoreViewController::registerScenes();
    // Not a scene, but the library's part of the launch: the cache housekeeping task.
    LaunchCacheHousekeeping::install();
}
