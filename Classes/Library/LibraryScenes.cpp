#include "Classes/Library/LibraryScenes.h"

#include "Classes/Library/MyComicHistoryViewController.h"
#include "Classes/Library/SettingsTabViewController.h"

void LibraryScenes::registerScenes() {
    MyComicHistoryViewController::registerScenes();
    SettingsTabViewController::registerScenes();
}
