-- CREATECOMMONDB
-- Skapar den gemensamma databasen med labbregistret (tabellen Labs).
-- &1 = den gemensamma databasens namn
SET ANSI_NULLS ON
GO
SET ANSI_PADDING ON
GO
SET QUOTED_IDENTIFIER ON
GO
USE [master];
GO
CREATE DATABASE [&1] COLLATE Finnish_Swedish_CI_AI
GO
USE [&1];
GO
CREATE TABLE [dbo].[Labs](
	[LabNr] [int] IDENTITY(1,1) NOT NULL,
	[LabName] [nvarchar](50) NOT NULL,
	[DbName] [nvarchar](50) NOT NULL,
	CONSTRAINT PK_Labs_LabNr PRIMARY KEY CLUSTERED ([LabNr] ASC)
)
GO
