#pragma once

// Registers every command family's callbacks and object factories.
void RegisterAllCommands();
