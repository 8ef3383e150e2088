-- CREATEFILESDB
-- Skapar fildatabasen med tabellen Files för programfiler och skriptpaket.
-- En befintlig fildatabas tas bort först, med allt innehåll.
-- Servern måste ha FILESTREAM aktiverat.
-- &1 = fildatabasens namn
SET ANSI_NULLS ON;
GO
SET QUOTED_IDENTIFIER ON;
GO
USE [master];
IF DB_ID(N'&1') IS NOT NULL
BEGIN
	ALTER DATABASE [&1] SET SINGLE_USER WITH ROLLBACK IMMEDIATE;
	DROP DATABASE [&1];
END
GO
CREATE DATABASE [&1] COLLATE Finnish_Swedish_CI_AI;
GO
DECLARE @DbName NVARCHAR(128) = N'&1';
DECLARE @DbFilePath NVARCHAR(260);
DECLARE @DbFileStreamGroup NVARCHAR(128) = @DbName + N'_FILEGROUP';
DECLARE @DbFileStreamName NVARCHAR(128) = @DbName + N'_stream';
DECLARE @DbFileStreamPath NVARCHAR(260);
DECLARE @Sql NVARCHAR(MAX);

SELECT @DbFilePath = physical_name
	FROM sys.master_files
	WHERE database_id = DB_ID(@DbName) AND name = @DbName;
-- Mappen för FILESTREAM-data ligger bredvid databasens datafil.
SET @DbFileStreamPath = LEFT(@DbFilePath, LEN(@DbFilePath) - CHARINDEX('\', REVERSE(@DbFilePath)) + 1)
	+ @DbName + N'_stream';

-- Namnen citeras för sina platser i den byggda satsen: QUOTENAME för namn och logiska filnamn
-- (högst 128 tecken), fördubblade apostrofer för sökvägen, som kan vara längre.
SET @Sql = 'ALTER DATABASE ' + QUOTENAME(@DbName) + '  ADD FILEGROUP ' + QUOTENAME(@DbFileStreamGroup) + ' CONTAINS FILESTREAM;';
EXEC sp_executesql @Sql;
SET @Sql = 'ALTER DATABASE ' + QUOTENAME(@DbName) + '  ADD FILE (NAME = N' + QUOTENAME(@DbFileStreamName, '''') + ', '
	+ '            FILENAME = N''' + REPLACE(@DbFileStreamPath, N'''', N'''''') + ''')' + '   TO FILEGROUP ' + QUOTENAME(@DbFileStreamGroup) + ';';
EXEC sp_executesql @Sql;
GO
USE [&1];
GO
CREATE TABLE [dbo].[Files](
	[Unr] [uniqueidentifier] ROWGUIDCOL NOT NULL,
	[FileNumber] [int] NULL,
	[FileName] [nvarchar](80) NOT NULL,
	[MasterVersion] [varchar](40) NULL,
	[FileVersion] [varchar](40) NOT NULL,
	[Updated] [datetime2](0) NOT NULL,
	[Content] [varbinary](max) FILESTREAM NOT NULL,
	[Description] [nvarchar](100) NOT NULL,
	[Target] [smallint] NOT NULL,
	CONSTRAINT [PK_Files] PRIMARY KEY NONCLUSTERED ([Unr] ASC)
		WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF,
		      ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY]
) ON [PRIMARY]
GO
CREATE UNIQUE CLUSTERED INDEX [idx_FileNumber] ON [dbo].[Files]([FileNumber] ASC);
ALTER TABLE [dbo].[Files] ADD DEFAULT (GETDATE()) FOR [Updated];
GO
CREATE TRIGGER [dbo].[OnChangedFile] ON [dbo].[Files] FOR UPDATE
AS
BEGIN
	SET NOCOUNT ON;
	BEGIN TRANSACTION;
	BEGIN TRY
		UPDATE f SET f.[Updated] = SYSDATETIME()
			FROM [dbo].[Files] f INNER JOIN Inserted i ON f.[Unr] = i.[Unr];
		COMMIT TRANSACTION;
	END TRY
	BEGIN CATCH
		ROLLBACK TRANSACTION;
		THROW;
	END CATCH
END
GO
