#pragma once

// The whole command-line toolkit.

#include <quorin/cli/ContractSpec.h>
#include <quorin/cli/Interface.h>
#include <quorin/cli/JsonPrinter.h>
#include <quorin/cli/Option.h>
#include <quorin/cli/OptionDefinition.h>
#include <quorin/cli/Parser.h>
#include <quorin/cli/PositionalArg.h>
#include <quorin/cli/Results.h>
#include <quorin/cli/RtcReader.h>
#include <quorin/cli/Run.h>
#include <quorin/cli/ToolkitVersion.h>
