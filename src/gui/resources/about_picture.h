// The about box picture, registered with the platform under its resource name.
#pragma once

constexpr const char* kAboutPictureName = "KV_BMP";
constexpr int kAboutPictureWidth = 159;
constexpr int kAboutPictureHeight = 172;

void RegisterAboutPicture();  // once; later calls do nothing
