// Saved passwords in the desktop's keyring: while a Secret Service runs, a profile's saved
// password is kept there (the program, the profile name, host and user as its attributes) and
// its section gets no "PWD" key; a "PWD" found in the stored form is moved there at the next
// save. Without a keyring the "PWD" key is read and written as before, and the log says that the
// password is stored only encoded.
#pragma once

// Makes the keyring the profiles' password store (the program does this at start).
void UseKeyringForProfilePasswords();
