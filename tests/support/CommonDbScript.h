#pragma once

#include <QStringList>

namespace vimo {

// The batches the common-database creation script sends for the database VimoDUXLabs, in order:
// what a scripted server must expect when the tool creates the lab register.
inline QStringList commonDbScriptBatches()
{
    return {
        "-- CREATECOMMONDB\r\n-- Skapar den gemensamma databasen med labbregistret (tabellen Labs).\r\n"
        "-- VimoDUXLabs = den gemensamma databasens namn\r\nSET ANSI_NULLS ON",
        "SET ANSI_PADDING ON",
        "SET QUOTED_IDENTIFIER ON",
        "USE [master];",
        "CREATE DATABASE [VimoDUXLabs] COLLATE Finnish_Swedish_CI_AI",
        "USE [VimoDUXLabs];",
        "CREATE TABLE [dbo].[Labs](\r\n\t[LabNr] [int] IDENTITY(1,1) NOT NULL,\r\n\t[LabName] [nvarchar](50) NOT NULL,\r\n"
        "\t[DbName] [nvarchar](50) NOT NULL,\r\n\tCONSTRAINT PK_Labs_LabNr PRIMARY KEY CLUSTERED ([LabNr] ASC)\r\n)",
    };
}

}  // namespace vimo
